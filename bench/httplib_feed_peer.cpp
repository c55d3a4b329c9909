// The peer of feedgate's cached answers in bench/feedgate_peers: cpp-httplib's own server
// (its listening loop and thread pool), answering GET /forecastrss with the bytes of one
// feed file, as feedgate answers a feed its cache holds. The library keeps a thread on a
// connection for as long as it is kept alive, so its pool has feedgate's 64 threads: with
// its default (one less than the cores) most of 50 kept-alive connections would only wait.
// Its answers go out with TCP_NODELAY, as feedgate's do: without, each would wait for the
// client's delayed acknowledgement.
//
//     httplib_feed_peer PORT FILE

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: httplib_feed_peer PORT FILE\n");
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string feed = bytes.str();
    if (feed.empty())
        return 1;
    static httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_tcp_nodelay(true);
    server.Get("/forecastrss", [&feed](const httplib::Request&, httplib::Response& response) {
        response.set_content(feed, "text/xml; charset=UTF-8");
    });
    std::signal(SIGTERM, [](int) { server.stop(); });
    return server.listen("127.0.0.1", std::stoi(argv[1])) ? 0 : 1;
}
