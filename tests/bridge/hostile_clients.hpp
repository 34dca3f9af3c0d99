#pragma once

// Clients that hold a server's connections without ever letting it finish with them: each has a
// small receive buffer, sends a burst of pipelined requests and then never reads the answers, or
// reads one byte now and then. A client whose connection the server closes connects again at
// once, so the pressure never lets up. One thread drives them all.

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/raw_connection.hpp"

namespace zelqor::test_support {

class HostileClients {
 public:
  struct Options {
    int port = 0;
    std::string requests;         // sent at once on every connection
    std::size_t non_reading = 0;  // clients that never read
    std::size_t slow_reading = 0;  // clients that read one byte every `read_pause`
    std::chrono::milliseconds read_pause{50};
    int receive_buffer = 4096;
  };

  explicit HostileClients(Options options) : options_(std::move(options)) {
    for (std::size_t i = 0; i < options_.non_reading + options_.slow_reading; ++i) {
      clients_.push_back(Client{nullptr, i >= options_.non_reading, false, {}});
    }
    thread_ = std::thread([this] { run(); });
  }
  ~HostileClients() {
    stopping_ = true;
    thread_.join();
  }
  HostileClients(const HostileClients&) = delete;
  HostileClients& operator=(const HostileClients&) = delete;

  // Connections on which the server has begun to answer.
  [[nodiscard]] std::size_t answered() const { return answered_.load(); }
  // Connections the server has closed (each one made again at once).
  [[nodiscard]] std::size_t closed_by_server() const { return closed_.load(); }

 private:
  struct Client {
    std::unique_ptr<RawConnection> connection;
    bool reads_slowly;
    bool answered;
    std::chrono::steady_clock::time_point next_read;
  };

  // A new connection (the old one, if any, closed) with every request sent at once; whatever of
  // them the kernel does not take at once is dropped, as a client that does not wait would.
  void connect(Client& client) {
    client.connection = std::make_unique<RawConnection>(options_.port, options_.receive_buffer);
    if (client.connection->connected()) {
      [[maybe_unused]] const ssize_t sent = ::send(client.connection->fd(), options_.requests.data(),
                                                   options_.requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    client.answered = false;
    client.next_read = std::chrono::steady_clock::now() + options_.read_pause;
  }

  void run() {
    for (Client& client : clients_) connect(client);
    std::vector<pollfd> fds;
    while (!stopping_.load()) {
      fds.clear();
      // Only a close is waited for: the answers are never read when they come.
      for (const Client& client : clients_) fds.push_back({client.connection->fd(), POLLRDHUP, 0});
      ::poll(fds.data(), fds.size(), 5);
      const auto now = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < clients_.size(); ++i) {
        Client& client = clients_[i];
        if ((fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
          ++closed_;
          connect(client);
          continue;
        }
        int waiting = 0;
        if (!client.answered && ::ioctl(client.connection->fd(), FIONREAD, &waiting) == 0 && waiting > 0) {
          client.answered = true;
          ++answered_;
        }
        if (client.reads_slowly && now >= client.next_read) {
          char byte = 0;
          [[maybe_unused]] const ssize_t got = ::recv(client.connection->fd(), &byte, 1, MSG_DONTWAIT);
          client.next_read = now + options_.read_pause;
        }
      }
    }
  }

  Options options_;
  std::vector<Client> clients_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> answered_{0};
  std::atomic<std::size_t> closed_{0};
  std::thread thread_;
};

}  // namespace zelqor::test_support
