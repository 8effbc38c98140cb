// The Region list: for each entry k its vertex list, x values (List1(k)) and y values
// (List2(k)) side by side. All entries share one flat store of vertices, 8 bytes each, with the
// place where each entry begins, so that a list of millions of small regions costs what its
// vertices cost and no allocation of its own per region.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

namespace kirlo {

struct RegionVertex {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const RegionVertex&, const RegionVertex&) = default;
};

class RegionList {
public:
    // One empty entry: entry 0, the scratch pair that never holds a region.
    RegionList();
    // Entries given in full, entry 0 first (for tests and fixtures).
    RegionList(std::initializer_list<std::vector<RegionVertex>> entries);
    RegionList(const RegionList& other);
    RegionList(RegionList&& other) noexcept;
    RegionList& operator=(const RegionList& other);
    RegionList& operator=(RegionList&& other) noexcept;
    ~RegionList();

    // The number of entries, entry 0 included.
    std::size_t Entries() const { return entries_; }
    // The number of vertices of entry k, and all of them.
    std::size_t Size(std::size_t k) const { return starts_[k + 1] - starts_[k]; }
    const RegionVertex* Vertices(std::size_t k) const { return vertices_ + starts_[k]; }
    // List1(k) entry i and List2(k) entry i.
    std::int32_t X(std::size_t k, std::size_t i) const { return Vertices(k)[i].x; }
    std::int32_t Y(std::size_t k, std::size_t i) const { return Vertices(k)[i].y; }
    // Entry k as a list of its own.
    std::vector<RegionVertex> Entry(std::size_t k) const;
    // The vertices of all entries.
    std::size_t TotalVertices() const { return starts_ ? starts_[entries_] : 0; }

    // Makes the list `entries` entries long: entries past it go, new ones are empty.
    void Resize(std::size_t entries);
    // Empties entry k; the entries after it keep their vertices.
    void Clear(std::size_t k);
    // Removes entry k; the entries after it move down by one.
    void Erase(std::size_t k);
    // Appends `count` vertices, x and y interleaved, to entry k. Cheap for the last entry;
    // for any other the vertices of the entries after it move.
    void Append(std::size_t k, const std::int32_t* xy, std::size_t count);
    void Append(std::size_t k, std::int32_t x, std::int32_t y) {
        const std::int32_t xy[2] = {x, y};
        Append(k, xy, 1);
    }
    // Back to entry 0 alone, empty, and every byte of the store given back.
    void Release();
    // Gives back the room reserved for growth.
    void Shrink();

    friend bool operator==(const RegionList& a, const RegionList& b);

private:
    void ReserveVertices(std::size_t count);
    void ReserveEntries(std::size_t count);

    // Vertices of all entries in order; starts_[k] is where entry k begins and
    // starts_[entries_] the end of the last. Both grow by realloc, which for large blocks
    // moves pages instead of copying them. Places are 32-bit: a list that would hold more
    // vertices throws std::bad_alloc, as a failed allocation does.
    RegionVertex* vertices_ = nullptr;
    std::size_t vertexCapacity_ = 0;
    std::uint32_t* starts_ = nullptr;
    std::size_t entries_ = 0;
    std::size_t startCapacity_ = 0;  // places in starts_
};

inline RegionList::RegionList() { Resize(1); }

inline RegionList::RegionList(std::initializer_list<std::vector<RegionVertex>> entries) {
    Resize(entries.size());
    std::size_t k = 0;
    for (const auto& entry : entries) {
        for (const RegionVertex& v : entry) Append(k, v.x, v.y);
        ++k;
    }
}

inline RegionList::RegionList(const RegionList& other) {
    ReserveEntries(other.entries_ + 1);
    ReserveVertices(other.TotalVertices());
    entries_ = other.entries_;
    if (other.starts_) std::memcpy(starts_, other.starts_, (entries_ + 1) * sizeof *starts_);
    else starts_[0] = 0;
    if (TotalVertices() > 0) std::memcpy(vertices_, other.vertices_, TotalVertices() * sizeof *vertices_);
}

inline RegionList::RegionList(RegionList&& other) noexcept
    : vertices_(std::exchange(other.vertices_, nullptr)),
      vertexCapacity_(std::exchange(other.vertexCapacity_, 0)),
      starts_(std::exchange(other.starts_, nullptr)),
      entries_(std::exchange(other.entries_, 0)),
      startCapacity_(std::exchange(other.startCapacity_, 0)) {}

inline RegionList& RegionList::operator=(const RegionList& other) {
    if (this != &other) *this = RegionList(other);
    return *this;
}

inline RegionList& RegionList::operator=(RegionList&& other) noexcept {
    std::swap(vertices_, other.vertices_);
    std::swap(vertexCapacity_, other.vertexCapacity_);
    std::swap(starts_, other.starts_);
    std::swap(entries_, other.entries_);
    std::swap(startCapacity_, other.startCapacity_);
    return *this;
}

inline RegionList::~RegionList() {
    std::free(vertices_);
    std::free(starts_);
}

inline std::vector<RegionVertex> RegionList::Entry(std::size_t k) const {
    return std::vector<RegionVertex>(Vertices(k), Vertices(k) + Size(k));
}

// Room for `count` places, grown at least by half of what there is, so that appending one
// region after another costs a constant per vertex.
inline void RegionList::ReserveVertices(std::size_t count) {
    if (count <= vertexCapacity_) return;
    if (count > 0xFFFFFFFFu) throw std::bad_alloc();
    std::size_t capacity = vertexCapacity_ + vertexCapacity_ / 2;
    if (capacity < count) capacity = count;
    if (capacity < 256) capacity = 256;
    if (capacity > 0xFFFFFFFFu) capacity = 0xFFFFFFFFu;
    void* grown = std::realloc(vertices_, capacity * sizeof *vertices_);
    if (!grown) throw std::bad_alloc();
    vertices_ = static_cast<RegionVertex*>(grown);
    vertexCapacity_ = capacity;
}

inline void RegionList::ReserveEntries(std::size_t count) {
    if (count <= startCapacity_) return;
    std::size_t capacity = startCapacity_ + startCapacity_ / 2;
    if (capacity < count) capacity = count;
    if (capacity < 64) capacity = 64;
    void* grown = std::realloc(starts_, capacity * sizeof *starts_);
    if (!grown) throw std::bad_alloc();
    starts_ = static_cast<std::uint32_t*>(grown);
    startCapacity_ = capacity;
}

inline void RegionList::Resize(std::size_t entries) {
    if (entries + 1 > startCapacity_) ReserveEntries(entries + 1);
    if (entries_ == 0 && startCapacity_ > 0) starts_[0] = 0;
    const std::uint32_t end = starts_[entries_ < entries ? entries_ : entries];
    for (std::size_t k = entries_ + 1; k <= entries; ++k) starts_[k] = end;
    entries_ = entries;
}

inline void RegionList::Clear(std::size_t k) {
    const std::uint32_t from = starts_[k], to = starts_[k + 1], total = starts_[entries_];
    if (from == to) return;
    std::memmove(vertices_ + from, vertices_ + to, (total - to) * sizeof *vertices_);
    for (std::size_t j = k + 1; j <= entries_; ++j) starts_[j] -= to - from;
}

inline void RegionList::Erase(std::size_t k) {
    Clear(k);
    std::memmove(starts_ + k + 1, starts_ + k + 2, (entries_ - k - 1) * sizeof *starts_);
    --entries_;
}

inline void RegionList::Append(std::size_t k, const std::int32_t* xy, std::size_t count) {
    const std::size_t total = TotalVertices();
    ReserveVertices(total + count);
    const std::uint32_t at = starts_[k + 1];
    if (at != total) std::memmove(vertices_ + at + count, vertices_ + at, (total - at) * sizeof *vertices_);
    for (std::size_t i = 0; i < count; ++i) vertices_[at + i] = RegionVertex{xy[2 * i], xy[2 * i + 1]};
    for (std::size_t j = k + 1; j <= entries_; ++j) starts_[j] += static_cast<std::uint32_t>(count);
}

// The store goes before the one empty entry is made again: after an allocation failed, the
// few bytes that takes are found in what was just freed.
inline void RegionList::Release() {
    std::free(vertices_);
    std::free(starts_);
    vertices_ = nullptr;
    starts_ = nullptr;
    vertexCapacity_ = startCapacity_ = entries_ = 0;
    Resize(1);
}

inline void RegionList::Shrink() {
    if (TotalVertices() < vertexCapacity_) {
        const std::size_t capacity = TotalVertices() > 256 ? TotalVertices() : 256;
        if (void* shrunk = std::realloc(vertices_, capacity * sizeof *vertices_)) {
            vertices_ = static_cast<RegionVertex*>(shrunk);
            vertexCapacity_ = capacity;
        }
    }
    if (entries_ + 1 < startCapacity_) {
        const std::size_t capacity = entries_ + 1 > 64 ? entries_ + 1 : 64;
        if (void* shrunk = std::realloc(starts_, capacity * sizeof *starts_)) {
            starts_ = static_cast<std::uint32_t*>(shrunk);
            startCapacity_ = capacity;
        }
    }
}

inline bool operator==(const RegionList& a, const RegionList& b) {
    if (a.entries_ != b.entries_) return false;
    if (std::memcmp(a.starts_, b.starts_, (a.entries_ + 1) * sizeof *a.starts_) != 0) return false;
    return a.TotalVertices() == 0 ||
           std::memcmp(a.vertices_, b.vertices_, a.TotalVertices() * sizeof *a.vertices_) == 0;
}

}  // namespace kirlo
