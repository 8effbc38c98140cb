// One event handler at a time: a handler that arrives while another runs (from the event loop
// of a message box the first one opened, say) or after the program has ended is dropped, and
// after each handler the shell shows what the procedures changed. Both shells run every event
// through one gate.
#pragma once

#include <utility>

namespace kirlo {

class HandlerGate {
public:
    // Runs `handler` unless another is running or the program has ended; then `show`, unless
    // the handler ended the program.
    template <class Handler, class Show>
    void Run(Handler&& handler, Show&& show) {
        if (busy_ || ending_) return;
        busy_ = true;
        struct Done {
            bool& busy;
            ~Done() { busy = false; }
        } done{busy_};
        std::forward<Handler>(handler)();
        if (!ending_) std::forward<Show>(show)();
    }

    // The program ends: no handler runs any more.
    void End() { ending_ = true; }
    bool Ending() const { return ending_; }

private:
    bool busy_ = false;
    bool ending_ = false;
};

}  // namespace kirlo
