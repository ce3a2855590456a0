// The HTTP server over loopback: requests/s and p99 latency of a hello-sized and a list-sized
// answer at 64 kept-alive connections, and the throughput of a 20 MB body against a plain copy
// of the same bytes over a loopback socket. The handler is a lambda: this measures the server,
// not the handler.
#include <benchmark/benchmark.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/server.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

service::Response answerOf(const std::string& body) {
  service::Response r;
  r.Set("Content-Type", "application/json; charset=utf-8");
  r.Set("Content-Length", std::to_string(body.size()));
  r.Body = body;
  return r;
}

service::Listener listener() {
  auto l = service::ListenAt(0);
  if (!l) throw std::runtime_error(l.error());
  return std::move(*l);
}

// 64 connections, each sending one request after the other for a fixed time.
void loadAt(benchmark::State& state, size_t bodySize, bool blocking) {
  const std::string body(bodySize, 'x');
  service::Server server(listener(), {[&](const service::Request&) { return answerOf(body); },
                                      [blocking](const service::Request&) { return blocking; }});
  const int connections = 64;
  for (auto _ : state) {
    std::mutex mu;
    std::vector<double> latencies;
    const auto end = Clock::now() + std::chrono::seconds(2);
    std::vector<std::thread> clients;
    for (int i = 0; i < connections; ++i)
      clients.emplace_back([&] {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect({asio::ip::address_v4::loopback(), server.Port()});
        beast::flat_buffer buffer;
        std::vector<double> mine;
        const std::string request =
            "GET /v1/hello HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
            "\r\n\r\n";
        while (Clock::now() < end) {
          const auto start = Clock::now();
          asio::write(socket, asio::buffer(request));
          http::response<http::string_body> answer;
          http::read(socket, buffer, answer);
          mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        std::lock_guard lock(mu);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    for (auto& t : clients) t.join();
    std::sort(latencies.begin(), latencies.end());
    state.counters["req/s"] = static_cast<double>(latencies.size()) / 2.0;
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
  }
}

void BM_HelloAt64Connections(benchmark::State& state) {
  loadAt(state, 100, false);
}
// About the list of a PC with a few hundred families, answered from the worker pool as the
// font list is.
void BM_ListSizedAt64Connections(benchmark::State& state) {
  loadAt(state, 256 * 1024, true);
}
BENCHMARK(BM_HelloAt64Connections)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ListSizedAt64Connections)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr size_t bigSize = 20 << 20;

size_t readAll(tcp::socket& socket) {
  std::vector<char> chunk(1 << 16);
  size_t total = 0;
  beast::error_code error;
  while (!error) total += socket.read_some(asio::buffer(chunk), error);
  return total;
}

void BM_Body20MBThroughServer(benchmark::State& state) {
  const std::string body(bigSize, 'f');
  service::Server server(listener(), {[&](const service::Request&) { return answerOf(body); },
                                      [](const service::Request&) { return true; }});
  for (auto _ : state) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::address_v4::loopback(), server.Port()});
    asio::write(socket, asio::buffer(std::string(
                            "GET /v1/file/x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")));
    benchmark::DoNotOptimize(readAll(socket));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bigSize));
}
BENCHMARK(BM_Body20MBThroughServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes written straight to a loopback socket: the floor for the server's figure.
void BM_Body20MBPlainCopy(benchmark::State& state) {
  const std::string body(bigSize, 'f');
  asio::io_context io;
  tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  for (auto _ : state) {
    std::thread writer([&] {
      asio::io_context wio;
      tcp::socket peer(wio);
      acceptor.accept(peer);
      asio::write(peer, asio::buffer(body));
    });
    tcp::socket socket(io);
    socket.connect(acceptor.local_endpoint());
    benchmark::DoNotOptimize(readAll(socket));
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bigSize));
}
BENCHMARK(BM_Body20MBPlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
