// Large batches of profile writes saved in one pass: the file's bytes are copied through and
// the batch's keys are written straight into the output, with no record kept per key. The
// bytes equal those of the same writes made one by one with WriteKey.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "profile/file_io.h"

namespace profile {

// The writes of a batch, described section by section. Every key of a section is written once;
// the sections are numbered in the order of their first writes, and the keys of a section in
// the order they are written. (Writes to different sections do not affect each other apart
// from that order, so any interleaving of the sections' writes that keeps both orders gives
// the same bytes.) Names are trimmed, and no name or value holds a line end, a key no '=' and
// none starts with '[': writes that WriteKey makes without question. A section without keys
// is never written.
class Batch {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    virtual ~Batch() = default;
    virtual std::size_t Sections() const = 0;
    // Appends the name of section `s` to `name`.
    virtual void SectionName(std::size_t s, std::string& name) const = 0;
    // The section named `name` (matched without regard to the case of A-Z), or kNone.
    virtual std::size_t FindSection(std::string_view name) const = 0;
    virtual std::size_t Keys(std::size_t s) const = 0;
    // The key of section `s` named `name` (matched as above), or kNone.
    virtual std::size_t FindKey(std::size_t s, std::string_view name) const = 0;
    // Puts the value of key `i` of section `s`.
    virtual void PutValue(std::size_t s, std::size_t i, file_io::Output& out) const = 0;
    // Puts the lines "key=value" CR LF of keys first ... last - 1 of section `s`, in order.
    virtual void PutLines(std::size_t s, std::size_t first, std::size_t last, file_io::Output& out) const = 0;

    // Keys named by counts: keys `first` ... `first` + `count` - 1 of a section are named by
    // the decimal numbers `number`, `number` + 1, ... (digits only, no sign, no leading zero).
    struct Numbered {
        std::size_t first = 0;
        std::size_t count = 0;
        std::int64_t number = 0;
    };
    // The keys of section `s` named by counts, if any (count 0: none), so that a save over a
    // file reads those names itself; FindKey gives the same keys for those names.
    virtual Numbered NumberedKeys(std::size_t s) const {
        (void)s;
        return {};
    }
};

// Told, while a batch is written, how many of its keys are done out of how many.
using BatchProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Reads `file` (a missing file is empty), applies every write of the batch as WriteKey would,
// and replaces the file at once with the result. Returns false, leaving the file as it was,
// when the file cannot be read or written. An allocation that fails (std::bad_alloc, also
// from `progress`) leaves the file as it was and no temporary file, and is passed on.
bool SaveBatch(const std::filesystem::path& file, const Batch& batch, const BatchProgress& progress = {});

// The number of keys of all sections of the batch.
std::uint64_t BatchKeys(const Batch& batch);

}  // namespace profile
