// How promptly hello is answered while many clients hold connections open without finishing a
// request: half of them idle (connected, nothing sent), half slow (a request's headers one
// byte at a time, as a stalled page or a hostile local program would). Each probe is what the
// prober does: a new connection, GET /v1/hello, the whole answer, close; p50 and p99 over two
// seconds of probes one after the other.
//
// Side by side in the same run: nginx serving the same hello bytes as a static file, with the
// same clients held open against it (BM_Nginx...), and both with no other clients at all.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "service/server.h"

extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

const std::string kHello =
    R"({"app":"morvanta-helper","version":"0.1.3","kind":"app","os":"linux","port":36687})";

// nginx in a folder of its own under /tmp, on a free loopback port, serving kHello at
// /v1/hello; stopped with the object.
class Nginx {
 public:
  Nginx() {
    dir_ = std::filesystem::temp_directory_path() / ("mh-bench-nginx-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "www/v1");
    std::filesystem::create_directories(dir_ / "tmp");
    std::ofstream(dir_ / "www/v1/hello") << kHello;
    {
      asio::io_context io;
      tcp::acceptor probe(io, {asio::ip::address_v4::loopback(), 0});
      port_ = probe.local_endpoint().port();
    }
    const std::string d = dir_.string();
    std::ofstream(dir_ / "nginx.conf")
        << "worker_processes 2;\npid " << d << "/nginx.pid;\nerror_log " << d
        << "/error.log;\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << d << "/tmp;\n  proxy_temp_path " << d
        << "/tmp;\n  fastcgi_temp_path " << d << "/tmp;\n  uwsgi_temp_path " << d
        << "/tmp;\n  scgi_temp_path " << d << "/tmp;\n  client_header_timeout 10s;\n"
        << "  keepalive_timeout 60s;\n  server {\n    listen 127.0.0.1:" << port_
        << ";\n    location / { root " << d << "/www; default_type application/json; }\n  }\n}\n";
    const std::string conf = d + "/nginx.conf";
    const std::string errors = d + "/error.log";
    std::vector<std::string> args = {"nginx", "-e", errors, "-p",         d,
                                     "-c",    conf, "-g",   "daemon off;"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "nginx", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    // Up once it accepts.
    for (int i = 0; i < 100 && pid_ != 0; ++i) {
      asio::io_context io;
      tcp::socket socket(io);
      beast::error_code error;
      socket.connect({asio::ip::address_v4::loopback(), port_}, error);
      if (!error) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = 0;
  }
  ~Nginx() {
    if (pid_ != 0) {
      kill(pid_, SIGQUIT);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  bool up() const { return pid_ != 0; }
  uint16_t port() const { return port_; }

 private:
  std::filesystem::path dir_;
  uint16_t port_ = 0;
  pid_t pid_ = 0;
};

// count connections to port, half idle and half sending a request's head a byte every 200 ms
// from a thread of their own, until the object ends.
class HeldClients {
 public:
  HeldClients(uint16_t port, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      tcp::socket socket(io_);
      beast::error_code error;
      socket.connect({asio::ip::address_v4::loopback(), port}, error);
      if (error) break;
      sockets_.push_back(std::move(socket));
    }
    trickle_ = std::thread([this] {
      const std::string head =
          "GET /v1/fonts HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(4096, 's');
      size_t at = 0;
      while (!stop_.load()) {
        for (size_t i = 1; i < sockets_.size(); i += 2) {
          beast::error_code ignored;
          sockets_[i].write_some(asio::buffer(&head[at % head.size()], 1), ignored);
        }
        ++at;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
  }
  ~HeldClients() {
    stop_ = true;
    trickle_.join();
  }
  size_t size() const { return sockets_.size(); }

 private:
  asio::io_context io_;
  std::vector<tcp::socket> sockets_;
  std::atomic<bool> stop_{false};
  std::thread trickle_;
};

// Two seconds of probes, one after the other; the counters of the state.
void probe(benchmark::State& state, uint16_t port, size_t held) {
  const std::string request = "GET /v1/hello HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  for (auto _ : state) {
    std::vector<double> latencies;
    size_t failed = 0;
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < end) {
      const auto start = Clock::now();
      asio::io_context io;
      tcp::socket socket(io);
      beast::error_code error;
      socket.connect({asio::ip::address_v4::loopback(), port}, error);
      if (!error) asio::write(socket, asio::buffer(request), error);
      beast::flat_buffer buffer;
      http::response<http::string_body> answer;
      if (!error) http::read(socket, buffer, answer, error);
      if (error || answer.body() != kHello) {
        ++failed;
        continue;
      }
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    if (latencies.empty()) {
      state.SkipWithError("no probe answered");
      return;
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["held"] = static_cast<double>(held);
    state.counters["probes"] = static_cast<double>(latencies.size());
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
  }
}

void BM_HelloWithHeldClients(benchmark::State& state) {
  service::RaiseOpenFileLimit();
  auto listener = service::ListenAt(0);
  if (!listener) {
    state.SkipWithError(listener.error().c_str());
    return;
  }
  service::Server server(std::move(*listener),
                         {[](const service::Request&) {
                            service::Response r;
                            r.Set("Content-Type", "application/json; charset=utf-8");
                            r.Set("Content-Length", std::to_string(kHello.size()));
                            r.Body = kHello;
                            return r;
                          },
                          [](const service::Request&) { return false; }});
  HeldClients held(server.Port(), static_cast<size_t>(state.range(0)));
  probe(state, server.Port(), held.size());
}
BENCHMARK(BM_HelloWithHeldClients)->Arg(0)->Arg(1000)->Iterations(1)->UseRealTime();

void BM_NginxHelloWithHeldClients(benchmark::State& state) {
  service::RaiseOpenFileLimit();
  Nginx nginx;
  if (!nginx.up()) {
    state.SkipWithError("nginx did not start");
    return;
  }
  HeldClients held(nginx.port(), static_cast<size_t>(state.range(0)));
  probe(state, nginx.port(), held.size());
}
BENCHMARK(BM_NginxHelloWithHeldClients)->Arg(0)->Arg(1000)->Iterations(1)->UseRealTime();

}  // namespace
