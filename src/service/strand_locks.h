// Asio's strands on one io_context share a fixed set of locks (193 of them), each made the first
// time a new strand's hash picks it and kept for the io_context's life. Made during a burst of
// connections (the server makes a strand for each), those 40-byte locks stand between the
// burst's buffers and each holds a page of the heap for good once the buffers are freed: over
// 1 MiB after 1,000 connections. The server (server.cpp) calls ReserveStrandLocks on each of its
// io_contexts when it starts, before any connection, so that the locks stand side by side.
#pragma once

#include <boost/asio/io_context.hpp>

namespace service {

// Makes and drops strands on context until every one of its strand locks exists.
void ReserveStrandLocks(boost::asio::io_context& context);

}  // namespace service
