// The Region list's flat store against a plain list of lists: every operation, on every entry,
// must leave the same entries.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/region_list.h"

namespace kirlo {
namespace {

using Model = std::vector<std::vector<RegionVertex>>;

// Comparing the counts first matters: ASSERT_EQ returns from this helper on a mismatch, so the
// loop never asks the list for an entry it does not have. The total is summed from the model,
// independently of the list's own count.
void ExpectSame(const RegionList& list, const Model& model) {
    ASSERT_EQ(list.Entries(), model.size());
    std::size_t total = 0;
    for (std::size_t k = 0; k < model.size(); ++k) {
        ASSERT_EQ(list.Entry(k), model[k]) << "entry " << k;
        total += model[k].size();
    }
    EXPECT_EQ(list.TotalVertices(), total);
}

TEST(RegionList, EveryOperationMatchesAListOfLists) {
    // The seed is fixed and the raw generator output is used, so a failing step number comes up
    // again on the next run.
    std::mt19937 rng(11);
    RegionList list;
    Model model(1);
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Needs a model that is not empty, or the remainder would divide by zero; the refill at
        // the end of each step keeps it so.
        const std::size_t k = rng() % model.size();
        switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {  // append to the last entry, or to any
            const std::size_t at = rng() % 3 == 0 ? k : model.size() - 1;
            // 0 to 4 vertices, so appending nothing is tried too.
            const std::size_t n = rng() % 5;
            std::vector<std::int32_t> xy;
            for (std::size_t i = 0; i < n; ++i) {
                const RegionVertex v{static_cast<std::int32_t>(rng() % 9000) - 100,
                                     static_cast<std::int32_t>(rng() % 9000)};
                xy.push_back(v.x);
                xy.push_back(v.y);
                model[at].push_back(v);
            }
            list.Append(at, xy.data(), n);
            break;
        }
        case 3: {
            // One entry fewer up to two more: from 5 entries, 4 to 7. From 1 entry it can reach 0.
            const std::size_t entries = model.size() + rng() % 4 - 1;
            model.resize(entries);
            list.Resize(entries);
            break;
        }
        case 4:
            model[k].clear();
            list.Clear(k);
            break;
        case 5:
            if (model.size() > 1) {
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(k));
                list.Erase(k);
            }
            break;
        case 6: {
            // The copy is taken before Shrink, so it shows that shrinking changes no entry.
            const RegionList copy = list;
            EXPECT_TRUE(copy == list);
            list.Shrink();
            EXPECT_TRUE(copy == list);
            break;
        }
        case 7:
            // Released in only about one step in 160, which lets the list grow in between.
            if (rng() % 20 == 0) {
                model.assign(1, {});
                list.Release();
            }
            break;
        }
        if (model.empty()) {
            model.resize(1);
            list.Resize(1);
        }
        ExpectSame(list, model);
    }
}

TEST(RegionList, ComparesEntriesNotTheirStorage) {
    const RegionList a = {{}, {{1, 2}, {3, 4}}, {{5, 6}}};
    RegionList b;
    // Entry 2 is filled before entry 1, unlike the order in which a lists them.
    b.Resize(3);
    b.Append(2, 5, 6);
    b.Append(1, 1, 2);
    b.Append(1, 3, 4);
    EXPECT_TRUE(a == b);
    b.Append(2, 0, 0);
    EXPECT_FALSE(a == b);
    RegionList moved = std::move(b);
    // Both vertices of entry 2, (5, 6) and (0, 0), must arrive with the move.
    EXPECT_EQ(moved.Size(2), 2u);
    b = a;  // a list moved from takes a new value
    EXPECT_TRUE(a == b);
}

}  // namespace
}  // namespace kirlo
