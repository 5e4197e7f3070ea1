// The store of bytes one command keeps for a later one to take.
#include "common/staged_bytes.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace bx {
namespace {

std::vector<uint8_t> bytes(size_t n, uint8_t fill = 7) { return std::vector<uint8_t>(n, fill); }

TEST(StagedBytes, AHandleIsTakenOnce) {
  StagedBytes store(100);
  const uint64_t a = store.put({1, 2, 3});
  // Empty bytes still get a handle of their own. Taking it gives an empty vector, which differs
  // from the nullopt for a handle that isn't there.
  const uint64_t b = store.put({});
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(store.total(), 3u);
  EXPECT_EQ(store.take(a), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(store.take(a), std::nullopt);
  EXPECT_EQ(store.take(b), std::vector<uint8_t>{});
  EXPECT_EQ(store.take(0), std::nullopt);
  // Larger than both handles given out, so it names nothing in the store.
  EXPECT_EQ(store.take(a + b + 1000), std::nullopt);
  EXPECT_EQ(store.total(), 0u);
}

TEST(StagedBytes, TheCapHoldsAndFreesAsBytesAreTaken) {
  StagedBytes store(10);
  const uint64_t six = store.put(bytes(6));
  try {
    // 6 + 5 = 11 is past the cap of 10, so the whole put is refused and nothing is stored in part.
    store.put(bytes(5));
    FAIL() << "past the cap";
  } catch (const StagedBytesError& e) {
    EXPECT_NE(std::string(e.what()).find("limit"), std::string::npos) << e.what();
  }
  EXPECT_EQ(store.total(), 6u);               // the refused bytes are not counted
  const uint64_t four = store.put(bytes(4));  // exactly at the cap
  EXPECT_THROW(store.put(bytes(1)), StagedBytesError);
  ASSERT_TRUE(store.take(six));
  // Taking the six left 4 bytes, so 4 + 6 = 10 fits again.
  EXPECT_NO_THROW(store.put(bytes(6)));
  EXPECT_EQ(store.take(four), bytes(4));
}

TEST(StagedBytes, ReleaseLetsTheNamedOnesGo) {
  StagedBytes store(100);
  const uint64_t a = store.put(bytes(1)), b = store.put(bytes(2)), c = store.put(bytes(3));
  const uint64_t gone[] = {a, c, c, 9999};  // repeated and unknown handles are passed over
  // The result counts the entries removed, not the handles passed: a and c once each. Of the 6
  // bytes, only the 2 of b remain.
  EXPECT_EQ(store.release(gone), 2u);
  EXPECT_EQ(store.total(), 2u);
  EXPECT_EQ(store.take(a), std::nullopt);
  EXPECT_EQ(store.take(c), std::nullopt);
  EXPECT_EQ(store.take(b), bytes(2));
  EXPECT_EQ(store.release(gone), 0u);
}

TEST(StagedBytes, ManyThreadsGetDistinctHandlesAndTheirOwnBytes) {
  // The threads put at most 8 * 500 * 3 = 12000 bytes, far below this cap, so no put is refused.
  StagedBytes store(1 << 20);
  constexpr int kThreads = 8, kEach = 500;
  // Sized before the threads start, and each thread appends only to its own list, so no lock is
  // needed here.
  std::vector<std::vector<uint64_t>> handles(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const uint64_t h = store.put(bytes(3, static_cast<uint8_t>(t)));
        handles[t].push_back(h);
        // Every other one is taken back at once, by its own thread.
        if (i % 2 == 0 && store.take(h) != bytes(3, static_cast<uint8_t>(t))) ADD_FAILURE() << "thread " << t;
      }
    });
  for (auto& th : threads) th.join();
  std::set<uint64_t> all;
  for (const auto& hs : handles) all.insert(hs.begin(), hs.end());
  EXPECT_EQ(all.size(), size_t{kThreads} * kEach);
  // Half of the 4000 entries were taken back, which leaves 2000 of 3 bytes each, 6000 in all.
  EXPECT_EQ(store.total(), uint64_t{kThreads} * kEach / 2 * 3);
  // The odd rounds are the ones left in the store. The fill value is the thread's number, so bytes
  // mixed up between threads would show.
  for (int t = 0; t < kThreads; ++t)
    for (int i = 1; i < kEach; i += 2) EXPECT_EQ(store.take(handles[t][i]), bytes(3, static_cast<uint8_t>(t)));
  EXPECT_EQ(store.total(), 0u);
}

}  // namespace
}  // namespace bx
