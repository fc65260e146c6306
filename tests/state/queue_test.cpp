/*
 * Tests for the queue from make_queue. Copies of a sender count as further senders, and a
 * moved-from sender counts as none. The receiver sees the end only once every counted sender is
 * gone and everything queued has been read. The tests cover order and closing, waking a blocked
 * receive from another thread, sends after the receiver is gone, and many senders at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "state/queue.h"

namespace {

using namespace std::chrono_literals;

TEST(Queue, DeliversInOrderAndClosesOnlyAfterEverySenderIsGoneAndTheQueueIsDrained) {
  auto [tx, rx] = make_queue<int>();
  auto copy = tx;
  Sender<int> assigned;
  assigned = copy;
  Sender<int> moved_to(std::move(copy));  // the moved-from sender no longer counts
  // Three senders count here: tx, moved_to and assigned, all on one queue.
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(moved_to.send(2));
  EXPECT_TRUE(assigned.send(3));
  { Sender<int> drop = std::move(tx); }
  { Sender<int> drop = std::move(moved_to); }
  // tx and moved_to are gone, but `assigned` keeps the queue open; receive returns at once because
  // 1 is already queued.
  EXPECT_EQ(rx.receive(), 1);
  EXPECT_EQ(rx.try_receive(), 2);
  EXPECT_EQ(rx.try_receive(), 3);
  EXPECT_EQ(rx.try_receive(), std::nullopt);
  EXPECT_EQ(rx.receive_for(1ms), ReceiveStatus::TimedOut);  // `assigned` still open
  EXPECT_TRUE(assigned.send(4));
  { Sender<int> drop = std::move(assigned); }
  int value = 0;
  EXPECT_EQ(rx.receive_for(1h, &value), ReceiveStatus::Received);  // queued before closing
  EXPECT_EQ(value, 4);
  // Now the queue is empty and no sender is left, so the wait ends as Closed instead of running
  // the full hour.
  EXPECT_EQ(rx.receive_for(1h), ReceiveStatus::Closed);
  EXPECT_EQ(rx.receive(), std::nullopt);
}

TEST(Queue, ReceiveWaitsForASenderOnAnotherThreadAndWakesWhenTheLastSenderGoes) {
  auto [tx, rx] = make_queue<std::string>();
  std::thread sender([tx = std::move(tx)]() mutable {
    tx.send("hello");
    Sender<std::string> gone = std::move(tx);
  });
  EXPECT_EQ(rx.receive(), "hello");
  EXPECT_EQ(rx.receive(), std::nullopt);  // would block for ever if closing did not wake it
  sender.join();
}

TEST(Queue, SendAfterTheReceiverHasGoneIsIgnored) {
  auto [tx, rx] = make_queue<int>();
  EXPECT_TRUE(tx.send(1));
  { Receiver<int> gone = std::move(rx); }
  EXPECT_FALSE(tx.send(2));
  EXPECT_FALSE(Sender<int>().send(3));  // never connected

  Receiver<int> unconnected;  // a receiver that was moved away or never connected is closed
  EXPECT_EQ(unconnected.receive(), std::nullopt);
  EXPECT_EQ(unconnected.receive_for(1h), ReceiveStatus::Closed);
  EXPECT_EQ(unconnected.try_receive(), std::nullopt);
}

TEST(Queue, ManySendersLoseNothingAndKeepEachSendersOrder) {
  constexpr int kSenders = 4;
  constexpr int kEach = 2000;
  auto [tx, rx] = make_queue<std::pair<int, int>>();
  std::vector<std::thread> threads;
  for (int s = 0; s < kSenders; ++s) {
    // Each thread captures its own copy of tx, so the original must be dropped below; otherwise
    // the receive loop would never see the end.
    threads.emplace_back([s, tx = tx] {
      for (int i = 0; i < kEach; ++i)
        tx.send({s, i});
    });
  }
  { auto drop = std::move(tx); }
  // next[s] is the index expected next from sender s; a lost, repeated or reordered item from that
  // sender fails the assert.
  std::vector<int> next(kSenders, 0);
  int total = 0;
  while (auto item = rx.receive()) {
    ASSERT_EQ(item->second, next[item->first]) << "sender " << item->first;
    ++next[item->first];
    ++total;
  }
  // Only 4 × 2000 = 8000 items with nothing lost reach this total.
  EXPECT_EQ(total, kSenders * kEach);
  for (auto& t : threads)
    t.join();
}

}  // namespace
