// kirlo-bench [--parts] [--no-lean] PICTURE.bmp FOLDER
//
// Makes a mascot of PICTURE the way the window does in mode 0, with every question answered
// Yes and FOLDER as the program folder, and prints one JSON line of sizes, counts and times:
//   picW, picH, canvasW, canvasH, regions, vertices, saved,
//   decode_ms  decoding the picture straight onto the canvas with the window's reader
//              (decoding and loading are one pass)
//   load_ms    the rest of the loading, from the picture on the canvas to the first question
//   qt_decode_ms  QImageReader's decode alone of the same file, as the yardstick of the two,
//              measured in a fresh process as decode_ms is (kirlo-bench --qt-decode PICTURE)
//   check_ms   the pattern check (recolouring, ring, border fill)
//   scan_ms    both passes of the region scan, traces and inversions included
//   save_ms    writing the mascot file
//   peak_rss_mib  the process's peak resident memory up to the end of the making
//   after_rss_mib, canvas_mib, list_mib  the resident memory right after the making, and the
//              sizes of the canvas's buffer and of the Region list that it must hold
//   canvas_fnv, file_fnv  FNV-1a digests of the final canvas and of the mascot file, so that
//              a faster build can be checked to make exactly the same mascot
//   cv_ms, cv_contours, ratio  where OpenCV is built in: the mask "pixel differs from pixel
//              (1, 1)" built and traced by cv::findContours on one thread, and
//              (check_ms + scan_ms) / cv_ms
//   lean_ms, resave_ms, save_ratio, lean_overwrite_ms, overwrite_ms, overwrite_ratio,
//   lean_matches  the save beside a lean writer of the same bytes (CompareWithLeanWriter);
//              left out with --no-lean
// With --parts, the phases are also taken apart (MeasureParts); the copies of the canvas
// that this needs would distort the peak memory, which is then null.
// Exit status: 0 for a mascot made and saved; 1 for a picture that cannot be read or a
// folder that does not exist; 2 for wrong arguments; 3 when the making did not run through
// to a saved mascot (the line is printed all the same, with null for the missing phases); 4
// when the making ran out of memory (the line as for 3, the window's error on stderr); 5 when
// the benchmark's own measurements after the making ran out of memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <QImage>
#include <QImageReader>
#include <QString>

#include "state/rgn.h"
#include "window/scripted_host.h"
#include "canvas/picture.h"
#include "canvas/picture_reader.h"
#include "making/making.h"
#include "profile/profile.h"

#ifdef KIRLO_BENCH_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Answers every question Yes, like the scripted host, and notes when each box opened and
// closed. The procedures show their boxes at fixed points (the first question before the
// check, the three-way question after it, the save question after the scan, the overwrite
// question before the save and the notice after it), so the gaps between boxes are the
// phases, timed without touching the procedures.
class TimingHost : public kirlo::ScriptedHost {
public:
    std::vector<Clock::time_point> opened, closed;
    // With --parts: the canvas as the first question and the three-way question find it.
    const kirlo::RgnMake* window = nullptr;
    std::optional<kirlo::Canvas> loaded, checked;

    int MsgBox(std::string_view prompt, int style, std::string_view title) override {
        opened.push_back(Clock::now());
        if (window && boxes.empty()) loaded = window->canvas;
        if (window && (style & 7) == kirlo::vbYesNoCancel && !checked) checked = window->canvas;
        const int answer = ScriptedHost::MsgBox(prompt, style, title);
        closed.push_back(Clock::now());
        return answer;
    }
};

struct Phases {
    std::optional<double> check, scan, save;
    bool saved = false;
};

bool IsYesNo(const kirlo::ScriptedHost::Box& b) { return (b.style & 7) == kirlo::vbYesNo; }

// Finds the phases in the boxes' order; a phase whose boxes did not appear stays empty.
Phases FindPhases(const TimingHost& host) {
    Phases p;
    const auto& boxes = host.boxes;
    const std::size_t n = boxes.size();
    std::size_t choice = 0;
    while (choice < n && (boxes[choice].style & 7) != kirlo::vbYesNoCancel) ++choice;
    if (choice == 0 || choice >= n) return p;
    p.check = Ms(host.closed[choice - 1], host.opened[choice]);

    std::size_t saveQuestion = choice + 1;
    while (saveQuestion < n && !(IsYesNo(boxes[saveQuestion]) && boxes[saveQuestion].title == "Make")) ++saveQuestion;
    if (saveQuestion >= n) return p;
    p.scan = Ms(host.closed[choice], host.opened[saveQuestion]);

    std::size_t overwrite = saveQuestion + 1;
    while (overwrite < n && !(IsYesNo(boxes[overwrite]) && boxes[overwrite].title == "Save File")) ++overwrite;
    if (overwrite + 1 >= n) return p;
    p.save = Ms(host.closed[overwrite], host.opened[overwrite + 1]);
    p.saved = boxes[overwrite + 1].prompt == "Save終了しました。";
    return p;
}

std::string ErrorText(kirlo::PictureError e) {
    switch (e) {
    case kirlo::PictureError::Missing:
        return "ファイルがありません";
    case kirlo::PictureError::Unreadable:
        return "ファイルを読めません";
    case kirlo::PictureError::NotBitmap:
        return "ビットマップではありません";
    case kirlo::PictureError::Unsupported:
        return "この形式のビットマップは扱えません";
    case kirlo::PictureError::TooLarge:
        return "画像の大きさが扱える範囲を超えています";
    case kirlo::PictureError::Damaged:
        return "データが壊れています";
    case kirlo::PictureError::None:
        break;
    }
    return "不明なエラー";
}

// The text with its line breaks shown as " / ", so that a message stays on one line.
std::string OneLine(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == '\n') out += " / ";
        else if (c != '\r') out += c;
    }
    return out;
}

std::string JsonString(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonNumber(std::optional<double> v) {
    if (!v) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", *v);
    return buf;
}

// FNV-1a over bytes, to tell at a glance whether two builds made the same canvas and file.
class Digest {
public:
    void Add(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001B3ULL;
    }
    std::string Hex() const {
        char buf[20];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash_));
        return buf;
    }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ULL;
};

std::string CanvasDigest(const kirlo::Canvas& canvas) {
    Digest d;
    std::vector<kirlo::Colour> column(static_cast<std::size_t>(canvas.Height()));
    for (int x = 0; x < canvas.Width(); ++x) {
        for (int y = 0; y < canvas.Height(); ++y) column[static_cast<std::size_t>(y)] = canvas.Point(x, y);
        d.Add(column.data(), column.size() * sizeof(kirlo::Colour));
    }
    return d.Hex();
}

std::string FileDigest(const fs::path& file) {
    std::FILE* f = std::fopen(file.string().c_str(), "rb");
    if (!f) return "";
    Digest d;
    char buf[1 << 16];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) d.Add(buf, got);
    std::fclose(f);
    return d.Hex();
}

// The resident memory the process holds now.
double RssMiB() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const int got = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                    : 0;
}

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// QImageReader's decode of the file into an image of its own format, nothing else: what
// decode_ms + load_ms compare with. Measured as the program's own decode is: once, in a
// fresh process (`kirlo-bench --qt-decode PICTURE` prints the milliseconds), its memory
// fresh; the format plugin is loaded and the file read into the system's cache beforehand.
std::optional<double> QtDecodeHere(const fs::path& file) {
    QImageReader::setAllocationLimit(1024);
    QImageReader reader(QString::fromStdString(file.string()), "bmp");
    if (!reader.canRead()) return std::nullopt;
    const auto start = Clock::now();
    const QImage image = reader.read();
    const double ms = Ms(start, Clock::now());
    if (image.isNull()) return std::nullopt;
    return ms;
}

std::optional<double> TimeQtDecode(const fs::path& file) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string path = file.string();
    char self[] = "/proc/self/exe", option[] = "--qt-decode";
    char* args[] = {self, option, const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    double ms = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), ms).ec != std::errc()) return std::nullopt;
    return ms;
}

#ifdef KIRLO_BENCH_WITH_OPENCV
// The reference: the mask of pixels that differ from pixel (1, 1), built from the decoded
// picture and traced by cv::findContours on one thread. Returns the milliseconds for both.
double TimeFindContours(const kirlo::Picture& picture, std::size_t& contours) {
    cv::setNumThreads(1);
    {
        // Untimed: the library's first call sets up state that later calls reuse.
        cv::Mat warm(8, 8, CV_8UC1, cv::Scalar(0));
        warm.at<unsigned char>(3, 3) = 255;
        std::vector<std::vector<cv::Point>> c;
        cv::findContours(warm, c, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    }
    const auto start = Clock::now();
    cv::Mat mask(picture.height, picture.width, CV_8UC1);
    const kirlo::Colour background = picture.At(1, 1);
    for (int y = 0; y < picture.height; ++y) {
        unsigned char* row = mask.ptr<unsigned char>(y);
        const kirlo::Colour* source = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
        for (int x = 0; x < picture.width; ++x) row[x] = source[x] != background ? 255 : 0;
    }
    std::vector<std::vector<cv::Point>> found;
    cv::findContours(mask, found, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    const auto end = Clock::now();
    contours = found.size();
    return Ms(start, end);
}
#endif

// The phases taken apart, each step repeated on a copy of the canvas it ran on, as extra
// JSON fields: the recolouring and the fills of the check; the scan's reading of every pixel
// in both passes and the inversions of all kept polygons, replayed in order (the rest of the
// scan is the walks down and the traces); the profile document's steps for the same keys.
std::string MeasureParts(const kirlo::RgnMake& w, const TimingHost& host, const Phases& phases,
                         const fs::path& folder) {
    std::ostringstream out;
    const int picW = w.picW, picH = w.picH;
    if (host.loaded) {
        kirlo::Canvas c = *host.loaded;
        const kirlo::Colour bg = c.Point(1, 1);
        // The same steps as the check, in its order: the black ring and the recolouring, then
        // the red fill and the red ring.
        auto t0 = Clock::now();
        c.Box(0, 0, picW - 1, picH - 1, kirlo::kBlack);
        c.BlackenAllBut(1, 1, picW, picH, bg);
        auto t1 = Clock::now();
        c.PaintArea(255, 1, 1);
        c.Box(0, 0, picW - 1, picH - 1, kirlo::kRed);
        auto t2 = Clock::now();
        out << ",\"check_recolour_ms\":" << JsonNumber(Ms(t0, t1)) << ",\"check_fill_ms\":" << JsonNumber(Ms(t1, t2));
    }
    if (host.checked && phases.scan) {
        const kirlo::Canvas& c = *host.checked;
        const kirlo::Colour sought[2] = {w.bgColor, kirlo::kBlack};
        long long met = 0;
        auto t0 = Clock::now();
        for (const kirlo::Colour colour : sought)
            for (int x = 0; x < picW; ++x)
                for (int y = 0; y < picH; ++y) met += c.Point(x, y) == colour;
        auto t1 = Clock::now();
        kirlo::Canvas replay = c;
        std::vector<std::int32_t> pts;
        auto t2 = Clock::now();
        for (std::int32_t k = 1; k <= w.rgnCount; ++k) {
            const std::size_t n = w.regions.Size(static_cast<std::size_t>(k));
            const kirlo::RegionVertex* v = w.regions.Vertices(static_cast<std::size_t>(k));
            pts.resize(2 * n);
            for (std::size_t i = 0; i < n; ++i) {
                pts[2 * i] = v[i].x;
                pts[2 * i + 1] = v[i].y;
            }
            replay.InvertPolygon(pts.data(), static_cast<std::int32_t>(n));
        }
        auto t3 = Clock::now();
        bool same = replay.Width() == w.canvas.Width() && replay.Height() == w.canvas.Height();
        for (int x = 0; same && x < replay.Width(); ++x)
            for (int y = 0; y < replay.Height(); ++y)
                if (replay.Point(x, y) != w.canvas.Point(x, y)) {
                    same = false;
                    break;
                }
        const double read = Ms(t0, t1), invert = Ms(t2, t3);
        out << ",\"scan_read_ms\":" << JsonNumber(read) << ",\"scan_invert_ms\":" << JsonNumber(invert)
            << ",\"scan_walk_trace_ms\":" << JsonNumber(*phases.scan - read - invert)
            << ",\"replay_matches\":" << (same ? "true" : "false") << ",\"met\":" << met;
    }
    {
        // The same keys in the same order as the mascot file, into a new file of their own.
        const fs::path file = folder / ".kirlo-bench-parts.dat";
        std::error_code ec;
        fs::remove(file, ec);
        auto t0 = Clock::now();
        std::optional<profile::Document> doc(std::in_place);
        doc->Load(file);
        doc->Set("para", "num", std::to_string(w.rgnCount));
        for (std::int32_t k = 1; k <= w.rgnCount; ++k) {
            const std::size_t n = w.regions.Size(static_cast<std::size_t>(k));
            const kirlo::RegionVertex* v = w.regions.Vertices(static_cast<std::size_t>(k));
            doc->Set("para", std::to_string(k - 1), std::to_string(2 * n));
            const std::string section = "rgn" + std::to_string(k - 1);
            for (std::size_t j = 0; j < n; ++j) {
                doc->Set(section, std::to_string(2 * j + 1), std::to_string(v[j].x));
                doc->Set(section, std::to_string(2 * j + 2), std::to_string(v[j].y));
            }
        }
        auto t1 = Clock::now();
        const std::size_t bytes = doc->Bytes().size();
        auto t2 = Clock::now();
        doc->Save(file);
        auto t3 = Clock::now();
        doc.reset();
        auto t4 = Clock::now();
        fs::remove(file, ec);
        out << ",\"save_set_ms\":" << JsonNumber(Ms(t0, t1)) << ",\"save_bytes_ms\":" << JsonNumber(Ms(t1, t2))
            << ",\"save_write_ms\":" << JsonNumber(Ms(t2, t3)) << ",\"save_free_ms\":" << JsonNumber(Ms(t3, t4))
            << ",\"file_bytes\":" << bytes;
    }
    return out.str();
}

// The floor for the save: the bytes of a new mascot file formatted from the Region list with
// std::to_chars into one 256 KiB block after another, written to a temporary file, synced and
// renamed over `file`, its folder synced: what the program's save must do at the least.
bool LeanSave(const kirlo::RgnMake& w, const fs::path& file) {
    const fs::path temporary = file.parent_path() / ".kirlo-bench-lean.tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    constexpr std::size_t kBlock = std::size_t{1} << 18;
    std::vector<char> block(kBlock + 64);
    std::size_t used = 0;
    bool ok = true;
    auto flush = [&] {
        for (std::size_t done = 0; ok && done < used;) {
            const ssize_t n = ::write(fd, block.data() + done, used - done);
            if (n <= 0) ok = false;
            else done += static_cast<std::size_t>(n);
        }
        used = 0;
    };
    auto put = [&](std::string_view text) {
        if (used + text.size() > kBlock) flush();
        std::memcpy(block.data() + used, text.data(), text.size());
        used += text.size();
    };
    auto line = [&](std::int64_t key, std::int64_t value) {
        if (used + 48 > kBlock) flush();
        char* p = block.data() + used;
        p = std::to_chars(p, p + 20, key).ptr;
        *p++ = '=';
        p = std::to_chars(p, p + 20, value).ptr;
        *p++ = '\r';
        *p++ = '\n';
        used = static_cast<std::size_t>(p - block.data());
    };
    put("[para]\r\nnum=");
    put(std::to_string(w.rgnCount));
    put("\r\n");
    const kirlo::RegionList& list = w.regions;
    for (std::int32_t k = 1; k <= w.rgnCount; ++k) line(k - 1, 2 * static_cast<std::int64_t>(list.Size(k)));
    for (std::int32_t k = 1; k <= w.rgnCount; ++k) {
        const std::size_t n = list.Size(k);
        const kirlo::RegionVertex* v = list.Vertices(k);
        if (n == 0) continue;
        put("[rgn" + std::to_string(k - 1) + "]\r\n");
        for (std::size_t j = 0; j < n; ++j) {
            line(2 * static_cast<std::int64_t>(j) + 1, v[j].x);
            line(2 * static_cast<std::int64_t>(j) + 2, v[j].y);
        }
    }
    flush();
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The save beside the lean writer, in turns, three rounds: the mascot file saved anew (removed
// first) and the same bytes by LeanSave into a new file of its own; then both saved again over
// the files they made. Extra JSON fields: lean_ms, resave_ms (medians of the new files),
// save_ratio = resave_ms / lean_ms; lean_overwrite_ms, overwrite_ms (medians of the saves over
// the files), overwrite_ratio = overwrite_ms / lean_overwrite_ms; lean_matches (the lean
// writer's bytes equal the mascot file's).
std::string CompareWithLeanWriter(kirlo::RgnMake& w, const fs::path& folder) {
    kirlo::ScriptedHost quiet;
    kirlo::Host* const host = w.host;
    w.host = &quiet;
    const fs::path mascot = w.datPath;
    const fs::path lean = folder / ".kirlo-bench-lean.dat";
    std::vector<double> saves, leans, overwrites, leanOverwrites;
    std::error_code ec;
    bool ok = true, matches = true;
    for (int round = 0; round < 3 && ok; ++round) {
        fs::remove(mascot, ec);
        fs::remove(lean, ec);
        const auto t0 = Clock::now();
        kirlo::SaveMascotFile(w);
        const auto t1 = Clock::now();
        ok = LeanSave(w, lean);
        const auto t2 = Clock::now();
        kirlo::SaveMascotFile(w);
        const auto t3 = Clock::now();
        ok = ok && LeanSave(w, lean);
        const auto t4 = Clock::now();
        saves.push_back(Ms(t0, t1));
        leans.push_back(Ms(t1, t2));
        overwrites.push_back(Ms(t2, t3));
        leanOverwrites.push_back(Ms(t3, t4));
        matches = matches && ok && FileDigest(lean) == FileDigest(mascot);
    }
    fs::remove(lean, ec);
    w.host = host;
    if (!ok) return ",\"lean_ms\":null";
    const double leanMs = Median(leans), resave = Median(saves);
    const double leanOverwrite = Median(leanOverwrites), overwrite = Median(overwrites);
    std::ostringstream out;
    out << ",\"lean_ms\":" << JsonNumber(leanMs) << ",\"resave_ms\":" << JsonNumber(resave)
        << ",\"save_ratio\":" << JsonNumber(resave / leanMs) << ",\"lean_overwrite_ms\":" << JsonNumber(leanOverwrite)
        << ",\"overwrite_ms\":" << JsonNumber(overwrite)
        << ",\"overwrite_ratio\":" << JsonNumber(overwrite / leanOverwrite)
        << ",\"lean_matches\":" << (matches ? "true" : "false");
    return out.str();
}

}  // namespace

int Bench(int argc, char** argv);

// The benchmark's own measurements after the making (digests, the lean writer, OpenCV) need
// memory too; running out there is told apart from the making's own error.
int main(int argc, char** argv) {
    try {
        return Bench(argc, argv);
    } catch (const std::bad_alloc&) {
#ifdef KIRLO_BENCH_WITH_OPENCV
    } catch (const cv::Exception&) {
#endif
    }
    std::cerr << "kirlo-bench: 計測のためのメモリが足りません\n";
    return 5;
}

int Bench(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--qt-decode") {
        const std::optional<double> ms = QtDecodeHere(argv[2]);
        if (!ms) return 1;
        std::cout << *ms << std::endl;
        return 0;
    }
    bool parts = false, lean = true;
    while (argc > 1 && std::string_view(argv[1]).starts_with("--")) {
        const std::string_view option = argv[1];
        if (option == "--parts") parts = true;
        else if (option == "--no-lean") lean = false;
        else break;
        --argc;
        ++argv;
    }
    if (argc != 3) {
        std::cerr << "使い方: kirlo-bench [--parts] [--no-lean] PICTURE.bmp FOLDER\n";
        return 2;
    }
    std::error_code ec;
    const fs::path picturePath = fs::absolute(argv[1], ec);
    const fs::path folder = fs::absolute(argv[2], ec);
    if (!fs::is_directory(folder, ec)) {
        std::cerr << "kirlo-bench: フォルダがありません: " << argv[2] << "\n";
        return 1;
    }

    if (!fs::is_regular_file(picturePath, ec)) {
        std::cerr << "kirlo-bench: 画像ファイルがありません: " << argv[1] << "\n";
        return 1;
    }
    // Untimed: the file comes into the system's cache, where the window finds a picture that
    // the file list has just shown. Read through a small buffer: the process's memory stays
    // fresh for the decode.
    if (std::FILE* f = std::fopen(picturePath.string().c_str(), "rb")) {
        std::vector<char> buffer(1 << 20);
        while (std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size()) {
        }
        std::fclose(f);
    }

    // Mode 0 loads the clicked name from the current folder, as the window does.
    fs::current_path(picturePath.parent_path(), ec);
    if (ec) {
        std::cerr << "kirlo-bench: 画像のフォルダに移れません: " << picturePath.parent_path().string() << "\n";
        return 1;
    }
    const std::string name = picturePath.filename().string();

    TimingHost host;
    kirlo::RgnMake w;
    w.programFolder = folder;
    w.host = &host;
    if (parts) host.window = &w;
    // The window's way in, timed: the picture decoded straight onto the canvas.
    std::optional<double> decodeMs;
    std::optional<Clock::time_point> handedOver;
    kirlo::PictureError error = kirlo::PictureError::None;
    w.readPicture = kirlo::ReadPicture;
    w.loadPicture = [&](const fs::path& file, kirlo::Canvas& canvas, int& width, int& height) {
        const auto start = Clock::now();
        const kirlo::PictureError e = kirlo::ReadPictureOnto(file, canvas, width, height);
        handedOver = Clock::now();
        if (!decodeMs) decodeMs = Ms(start, *handedOver);
        if (file.filename() == name) error = e;
        return e;
    };
    w.mode = 0;
    w.ctl.File1.Pattern = "*.bmp";
    w.ctl.File1.items = {name};
    w.ctl.File1.FileName = name;

    kirlo::CheckPattern(w);
    if (error != kirlo::PictureError::None) {
        std::cerr << "kirlo-bench: 画像を読み込めません: " << argv[1] << "（" << ErrorText(error) << "）\n";
        return 1;
    }

    const Phases phases = FindPhases(host);
    std::optional<double> loadMs;
    if (handedOver && !host.opened.empty()) loadMs = Ms(*handedOver, host.opened.front());
    const double peakMiB = PeakRssMiB();
    long long vertices = 0;
    for (std::int32_t k = 1; k <= w.rgnCount && k < static_cast<std::int32_t>(w.regions.Entries()); ++k)
        vertices += static_cast<long long>(w.regions.Size(k));

    std::ostringstream line;
    line << "{\"picture\":" << JsonString(name) << ",\"picW\":" << w.picW << ",\"picH\":" << w.picH
         << ",\"canvasW\":" << w.canvas.Width() << ",\"canvasH\":" << w.canvas.Height() << ",\"regions\":" << w.rgnCount
         << ",\"vertices\":" << vertices << ",\"saved\":" << (phases.saved ? "true" : "false")
         << ",\"decode_ms\":" << JsonNumber(decodeMs) << ",\"load_ms\":" << JsonNumber(loadMs)
         << ",\"check_ms\":" << JsonNumber(phases.check) << ",\"scan_ms\":" << JsonNumber(phases.scan)
         << ",\"save_ms\":" << JsonNumber(phases.save)
         << ",\"peak_rss_mib\":" << JsonNumber(parts ? std::nullopt : std::optional<double>(peakMiB));
    {
        // What the process holds once the making is over, beside what it must hold: the
        // canvas's buffer and the Region list.
        const double mib = 1024.0 * 1024.0;
        const double canvasBytes = static_cast<double>(w.canvas.Width()) * w.canvas.Height() *
                                   (w.canvas.Indexed() ? 1 : 4);
        const double listBytes = static_cast<double>(w.regions.TotalVertices()) * sizeof(kirlo::RegionVertex) +
                                 static_cast<double>(w.regions.Entries()) * sizeof(std::uint32_t);
        line << ",\"after_rss_mib\":" << JsonNumber(RssMiB()) << ",\"canvas_mib\":" << JsonNumber(canvasBytes / mib)
             << ",\"list_mib\":" << JsonNumber(listBytes / mib);
    }
    // Digests of the results, after the peak was read: the final canvas and the mascot file.
    line << ",\"canvas_fnv\":" << JsonString(CanvasDigest(w.canvas))
         << ",\"file_fnv\":" << JsonString(phases.saved ? FileDigest(w.datPath) : "");
    if (parts) line << MeasureParts(w, host, phases, folder);
    if (phases.saved && lean) line << CompareWithLeanWriter(w, folder);

    // The making's buffers are no longer needed; free them before decoding again.
    w = kirlo::RgnMake{};
    line << ",\"qt_decode_ms\":" << JsonNumber(TimeQtDecode(picturePath));
    bool outOfMemory = false;
    for (const auto& box : host.boxes) outOfMemory = outOfMemory || box.prompt == kirlo::kOutOfMemoryMessage;
    if (outOfMemory) {
        std::cout << line.str() << "}" << std::endl;
        std::cerr << "kirlo-bench: " << OneLine(kirlo::kOutOfMemoryMessage) << "\n";
        return 4;
    }

#ifdef KIRLO_BENCH_WITH_OPENCV
    {
        // The making's buffers are no longer needed; free them before decoding again.
        w = kirlo::RgnMake{};
        kirlo::Picture again;
        if (kirlo::ReadPicture(picturePath, again) == kirlo::PictureError::None && again.width > 1 &&
            again.height > 1) {
            std::size_t contours = 0;
            const double cvMs = TimeFindContours(again, contours);
            std::optional<double> ratio;
            if (phases.check && phases.scan && cvMs > 0) ratio = (*phases.check + *phases.scan) / cvMs;
            line << ",\"cv_ms\":" << JsonNumber(cvMs) << ",\"cv_contours\":" << contours
                 << ",\"ratio\":" << JsonNumber(ratio);
        }
    }
#endif
    line << "}";
    std::cout << line.str() << std::endl;

    if (!phases.saved) {
        std::cerr << "kirlo-bench: マスコットを保存するところまで進みませんでした（" << host.boxes.size()
                  << " 個のメッセージ";
        if (!host.boxes.empty()) std::cerr << "、最後: " << OneLine(host.boxes.back().prompt);
        std::cerr << "）\n";
        return 3;
    }
    return 0;
}
