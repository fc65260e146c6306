#pragma once
// Unbounded first-in first-out queues with many senders and one receiver. Sending never blocks
// and is ignored once the receiver has gone; the receiver learns that the queue is closed when
// every sender has gone.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace queue_detail {

template <typename T>
struct Channel {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> items;
  int senders = 0;
  bool receiver_alive = true;
  bool shut = false;  // closed for everyone, queued messages dropped
};

}  // namespace queue_detail

template <typename T>
class Receiver;

template <typename T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : channel_(other.channel_) { attach(); }
  Sender(Sender&& other) noexcept : channel_(std::move(other.channel_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(channel_, other.channel_);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues a message; false when the receiver has gone (the message is dropped).
  bool send(T item) const {
    if (!channel_) return false;
    {
      std::lock_guard lock(channel_->mutex);
      if (!channel_->receiver_alive || channel_->shut) return false;
      channel_->items.push_back(std::move(item));
    }
    channel_->ready.notify_one();
    return true;
  }

  explicit operator bool() const { return channel_ != nullptr; }

  // Closes the queue for every sender at once: the receiver finds it closed without taking what
  // is still queued, and later sends are dropped. How an owner stops the job behind a queue.
  void shut() const {
    if (!channel_) return;
    {
      std::lock_guard lock(channel_->mutex);
      channel_->shut = true;
      channel_->items.clear();
    }
    channel_->ready.notify_all();
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_queue();
  explicit Sender(std::shared_ptr<queue_detail::Channel<T>> channel)
      : channel_(std::move(channel)) {
    attach();
  }
  void attach() {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    ++channel_->senders;
  }
  void detach() {
    if (!channel_) return;
    {
      std::lock_guard lock(channel_->mutex);
      --channel_->senders;
    }
    channel_->ready.notify_all();
    channel_.reset();
  }

  std::shared_ptr<queue_detail::Channel<T>> channel_;
};

// What a receive with a deadline found.
enum class ReceiveStatus { Received, TimedOut, Closed };

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    close();
    channel_ = std::move(other.channel_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Waits for the next message; absent once the queue is empty and every sender has gone.
  std::optional<T> receive() {
    if (!channel_) return std::nullopt;
    std::unique_lock lock(channel_->mutex);
    channel_->ready.wait(
        lock, [&] { return !channel_->items.empty() || channel_->senders == 0 || channel_->shut; });
    return take(lock);
  }

  // Waits at most `timeout` for the next message.
  template <typename Rep, typename Period>
  ReceiveStatus receive_for(std::chrono::duration<Rep, Period> timeout, T* out = nullptr) {
    if (!channel_) return ReceiveStatus::Closed;
    std::unique_lock lock(channel_->mutex);
    const bool woke = channel_->ready.wait_for(lock, timeout, [&] {
      return !channel_->items.empty() || channel_->senders == 0 || channel_->shut;
    });
    if (!woke) return ReceiveStatus::TimedOut;
    auto item = take(lock);
    if (!item) return ReceiveStatus::Closed;
    if (out) *out = std::move(*item);
    return ReceiveStatus::Received;
  }

  // Takes a message without waiting; absent when none is queued.
  std::optional<T> try_receive() {
    if (!channel_) return std::nullopt;
    std::unique_lock lock(channel_->mutex);
    return channel_->items.empty() ? std::nullopt : take(lock);
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_queue();
  explicit Receiver(std::shared_ptr<queue_detail::Channel<T>> channel)
      : channel_(std::move(channel)) {}

  std::optional<T> take(std::unique_lock<std::mutex>&) {
    if (channel_->items.empty()) return std::nullopt;
    T item = std::move(channel_->items.front());
    channel_->items.pop_front();
    return item;
  }
  void close() {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    channel_->receiver_alive = false;
    channel_->items.clear();
  }

  std::shared_ptr<queue_detail::Channel<T>> channel_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_queue() {
  auto channel = std::make_shared<queue_detail::Channel<T>>();
  return {Sender<T>(channel), Receiver<T>(channel)};
}

// The wake-up queue carries messages without content.
struct WakeUp {};
