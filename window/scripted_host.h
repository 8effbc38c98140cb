// A Host that answers message boxes from a script and records what the procedures showed.
// Tests and the benchmark run the procedures through it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "state/host.h"

namespace kirlo {

class ScriptedHost : public Host {
public:
    struct Box {
        std::string prompt;
        int style = 0;
        std::string title;
        int answer = 0;
    };

    // Answers given in order; when the script runs out, `fallback` answers (vbYes by
    // default, vbOK for an OK-only box).
    std::deque<int> answers;
    int fallback = vbYes;
    // Every box shown, in order, with the answer it got.
    std::vector<Box> boxes;
    // Every application-wide pointer shape set, in order.
    std::vector<int> screenPointers;
    int refreshes = 0;
    std::int32_t messagePos = 0;
    // Runs as each box opens, before it is answered: a test looks at what the window shows
    // behind the box.
    std::function<void(std::string_view prompt)> onBox;
    // Runs at each explicit repaint, likewise.
    std::function<void()> onRefresh;

    int MsgBox(std::string_view prompt, int style, std::string_view title) override {
        if (onBox) onBox(prompt);
        int answer;
        if ((style & 7) == vbOKOnly) {
            answer = vbOK;
            if (!answers.empty() && answers.front() == vbOK) answers.pop_front();
        } else if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        } else {
            answer = fallback;
        }
        boxes.push_back({std::string(prompt), style, std::string(title), answer});
        return answer;
    }
    void Refresh() override {
        if (onRefresh) onRefresh();
        ++refreshes;
    }
    void SetScreenPointer(int shape) override { screenPointers.push_back(shape); }
    std::int32_t GetMessagePos() override { return messagePos; }

    int ScreenPointer() const { return screenPointers.empty() ? vbDefault : screenPointers.back(); }
};

}  // namespace kirlo
