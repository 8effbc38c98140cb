// A small arbitrary picture -> pattern check, region scan and mascot file, every question
// answered Yes. The scan must end (the fuzzer's time limit catches one that does not), the
// Region list must be consistent, and the file must agree with it and with itself: num = R,
// para key k = twice the vertex count of region k, section rgn k holding exactly keys
// 1 ... 2n with the vertices. An older file's action boxes must survive the save.
//
// Input: byte 0 and 1 give width and height (1 ... 64; bits of byte 2 add 330 to the width
// or 280 to the height, so that a picture can outgrow the drawing area), bytes 3 and 4 choose
// a colour from a table for each of four palette entries, and the rest gives two bits per
// pixel, row by row, repeated as needed, over at most the top-left 64 x 64 pixels.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "state/rgn.h"
#include "window/scripted_host.h"
#include "making/making.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kirlo;

namespace {

constexpr std::array<Colour, 16> kColours{kWhite,
                                          kBlack,
                                          kRed,
                                          MakeColour(0, 255, 255),
                                          kGrey,
                                          kSelected,
                                          MakeColour(0, 0, 255),
                                          MakeColour(255, 255, 0),
                                          MakeColour(31, 31, 31),
                                          MakeColour(254, 0, 0),
                                          MakeColour(0, 0, 1),
                                          MakeColour(0, 255, 0),
                                          MakeColour(255, 0, 255),
                                          MakeColour(255, 255, 254),
                                          MakeColour(128, 128, 128),
                                          MakeColour(1, 0, 0)};

Picture MakePicture(const std::uint8_t* data, std::size_t size, bool& oldFile) {
    auto byte = [&](std::size_t i) -> unsigned { return i < size ? data[i] : 0u; };
    Picture p;
    p.width = 1 + static_cast<int>(byte(0) % 64) + ((byte(2) & 0x80) ? 330 : 0);
    p.height = 1 + static_cast<int>(byte(1) % 64) + ((byte(2) & 0x40) ? 280 : 0);
    oldFile = (byte(2) & 0x20) != 0;
    const unsigned choice = byte(3) | (byte(4) << 8);
    std::array<Colour, 4> palette{};
    for (int i = 0; i < 4; ++i) palette[i] = kColours[(choice >> (4 * i)) & 15];
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height, palette[0]);
    // The pixel bits fill at most the top-left 64 x 64 pixels; a larger picture keeps
    // palette entry 0 beyond them, so that a noisy input cannot make a run take minutes.
    const std::size_t bits = size > 5 ? (size - 5) * 8 : 0;
    const int blockW = std::min(p.width, 64), blockH = std::min(p.height, 64);
    if (bits > 0) {
        std::size_t i = 0;
        for (int y = 0; y < blockH; ++y) {
            for (int x = 0; x < blockW; ++x, ++i) {
                const std::size_t bit = (2 * i) % bits;
                const unsigned value = (data[5 + bit / 8] >> (bit % 8)) & 3;
                p.pixels[static_cast<std::size_t>(y) * p.width + x] = palette[value];
            }
        }
    }
    return p;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

using Sections = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;

// Reads a mascot file strictly: every line is a section header, a key=value entry or blank;
// names are matched without regard to case; a key may occur only once in its section.
Sections ParseMascotFile(const std::string& bytes) {
    Sections sections;
    std::string current;
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(pos, end - pos);
        pos = end;
        if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
        if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
        if (line.empty()) continue;
        if (line.front() == '[') {
            KIRLO_FUZZ_CHECK(line.back() == ']', "bad header " + fuzz::Show(line));
            current = Lower(line.substr(1, line.size() - 2));
            inSection = true;
            sections[current];
            continue;
        }
        const std::size_t equals = line.find('=');
        KIRLO_FUZZ_CHECK(inSection && equals != std::string::npos, "bad line " + fuzz::Show(line));
        const bool fresh = sections[current].emplace(Lower(line.substr(0, equals)), line.substr(equals + 1)).second;
        KIRLO_FUZZ_CHECK(fresh, "key twice in [" + current + "]: " + fuzz::Show(line));
    }
    return sections;
}

std::string Value(const Sections& s, const std::string& section, const std::string& key) {
    auto it = s.find(section);
    if (it == s.end()) return "<no section " + section + ">";
    auto k = it->second.find(key);
    return k == it->second.end() ? "<no key " + section + "/" + key + ">" : k->second;
}

constexpr std::string_view kOldFile =
    "[Click]\r\n1=182\r\n2=234\r\n3=45\r\n4=45\r\n"
    "[para]\r\nnum=900\r\n0=4\r\n1=4\r\n2=4\r\n3=4\r\n899=4\r\n"
    "[rgn0]\r\n1=1\r\n2=1\r\n3=2\r\n4=2\r\n[rgn899]\r\n1=5\r\n2=5\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = fuzz::Scratch();
    bool oldFile = false;
    const Picture picture = MakePicture(data, size, oldFile);
    const auto datFile = folder / "p.dat";
    std::error_code ec;
    std::filesystem::remove(datFile, ec);
    if (oldFile) fuzz::WriteBytes(datFile, kOldFile);

    ScriptedHost host;  // answers every question Yes
    RgnMake w;
    w.host = &host;
    w.programFolder = folder;
    w.readPicture = [&picture](const std::filesystem::path&, Picture& out) {
        out = picture;
        return PictureError::None;
    };
    w.ctl.File1.FileName = "p.bmp";
    CheckPattern(w);

    // A picture drawn on the check's own marks (red or black at (1, 1)) is refused at once.
    const Colour corner = picture.width > 1 && picture.height > 1 ? picture.At(1, 1) : kGrey;
    if (corner == kRed || corner == kBlack) {
        KIRLO_FUZZ_CHECK(host.boxes.size() == 1 && host.boxes[0].title == "Error", "no refusal");
        KIRLO_FUZZ_CHECK(w.mode == 0 && w.rgnCount == 0, "the refused picture was made");
        KIRLO_FUZZ_CHECK(oldFile == std::filesystem::exists(datFile), "the refusal wrote the mascot file");
        return 0;
    }

    const std::string size_text = std::to_string(picture.width) + " x " + std::to_string(picture.height);
    const std::int32_t R = w.rgnCount;
    KIRLO_FUZZ_CHECK(R >= 0, size_text);
    KIRLO_FUZZ_CHECK(w.regions.Entries() == static_cast<std::size_t>(R) + 1,
                     size_text + ": " + std::to_string(R) + " regions, a list of " +
                         std::to_string(w.regions.Entries()) + " entries");
    for (std::int32_t k = 1; k <= R; ++k) {
        KIRLO_FUZZ_CHECK(w.regions.Size(k) > 0, size_text + ": region " + std::to_string(k));
        for (std::size_t j = 0; j < w.regions.Size(k); ++j)
            KIRLO_FUZZ_CHECK(w.regions.X(k, j) >= 0 && w.regions.X(k, j) <= w.canvas.Width() &&
                                 w.regions.Y(k, j) >= 0 && w.regions.Y(k, j) <= w.canvas.Height(),
                             size_text + ": vertex off the canvas in region " + std::to_string(k));
    }
    KIRLO_FUZZ_CHECK(host.ScreenPointer() == vbDefault, size_text + ": the hourglass stayed on");
    KIRLO_FUZZ_CHECK(w.ctl.Label5 == "Finish", size_text + ": status " + w.ctl.Label5);
    KIRLO_FUZZ_CHECK(w.datPath == (folder / "p.dat").string() || w.datPath.ends_with("p.dat"), "datPath " + w.datPath);

    // Nothing but the mascot file is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        KIRLO_FUZZ_CHECK(entry.path().filename() == "p.dat", "left behind: " + entry.path().filename().string());

    const Sections file = ParseMascotFile(fuzz::ReadBytes(datFile));
    KIRLO_FUZZ_CHECK(Value(file, "para", "num") == std::to_string(R),
                     size_text + ": num " + Value(file, "para", "num") + ", regions " + std::to_string(R));
    for (std::int32_t k = 0; k < R; ++k) {
        const auto entry = w.regions.Entry(k + 1);
        const std::string count = std::to_string(2 * entry.size());
        KIRLO_FUZZ_CHECK(Value(file, "para", std::to_string(k)) == count, "para " + std::to_string(k) + " = " +
                                                                              Value(file, "para", std::to_string(k)) +
                                                                              ", expected " + count);
        const std::string section = "rgn" + std::to_string(k);
        for (std::size_t j = 0; j < entry.size(); ++j) {
            KIRLO_FUZZ_CHECK(Value(file, section, std::to_string(2 * j + 1)) == std::to_string(entry[j].x),
                             section + " x of vertex " + std::to_string(j));
            KIRLO_FUZZ_CHECK(Value(file, section, std::to_string(2 * j + 2)) == std::to_string(entry[j].y),
                             section + " y of vertex " + std::to_string(j));
        }
        if (!oldFile || k > 0)
            KIRLO_FUZZ_CHECK(file.at(section).size() == 2 * entry.size(),
                             section + " holds " + std::to_string(file.at(section).size()) + " keys");
    }
    if (oldFile) {
        // The action boxes and what the new save did not reach stay.
        for (const char* key : {"1", "2", "3", "4"})
            KIRLO_FUZZ_CHECK(Value(file, "click", key) == Value(ParseMascotFile(std::string(kOldFile)), "click", key),
                             std::string("Click key ") + key);
        if (R < 899) {
            KIRLO_FUZZ_CHECK(Value(file, "para", "899") == "4", "stale para 899");
            KIRLO_FUZZ_CHECK(Value(file, "rgn899", "1") == "5", "stale rgn899");
        }
    } else {
        KIRLO_FUZZ_CHECK(file.size() == static_cast<std::size_t>(R) + 1, "sections: " + std::to_string(file.size()));
        KIRLO_FUZZ_CHECK(file.at("para").size() == static_cast<std::size_t>(R) + 1, "para keys");
    }
    return 0;
}
