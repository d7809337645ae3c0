// office-loadgen: the load generator of the office service's benchmark, on loopback only.
//
//   office-loadgen enrol PORT CODES.tsv TOKENS.tsv [CLIENTS]
//       enrols every license of CODES.tsv (license, code) through the API; writes license, token
//   office-loadgen upload PORT TOKENS.tsv FOLDER CLIENTS [COUNT] [PATH] [RECEIPTS.tsv]
//       uploads FOLDER/license.ZIP of the first COUNT licenses (0: all) from CLIENTS threads at once
//       to PATH (default /api/v1/submissions); prints the count answered 202, the failures, the
//       times to the receipt (50th and 99th percentile, largest) and the uploads per second; writes
//       token, receipt to RECEIPTS.tsv
//   office-loadgen status PORT RECEIPTS.tsv [COUNT]
//       asks for COUNT statuses one after another; prints the times (50th, 99th percentile)
// Each client keeps its connection. Bounded: every request has a 60 s time-out.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Reads tab-separated lines into pairs of their first two fields. A line without text after a
// first tab is skipped, and a third field is ignored. A file that cannot be opened gives an empty
// list, so the caller then has no work to do.
std::vector<std::pair<std::string, std::string>> readPairs(const std::string &path)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string a;
        std::string b;
        if (std::getline(fields, a, '\t') && std::getline(fields, b, '\t'))
            out.emplace_back(a, b);
    }
    return out;
}

std::string readAll(const std::string &path)
{
    // Binary mode keeps the bytes of a ZIP as they are on platforms that translate line ends.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes the values by copy, since it sorts them and the callers use the same list again for the
// next percentile.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // The index is p times the count, cut to a whole number and held to the last element. With 10
    // values, 0.5 gives index 5 (the sixth smallest), 0.99 gives 9.9 and so index 9, and 1.0 gives
    // 10, which is held to 9, the largest.
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

httplib::Client client(int port)
{
    httplib::Client c("127.0.0.1", port);
    // With the connection kept open, only a client's first request pays for connecting, as long as
    // the server keeps it open too.
    c.set_keep_alive(true);
    // Without this, small writes could wait for the acknowledgement of earlier ones, and that wait
    // would show up in the measured times.
    c.set_tcp_nodelay(true);
    c.set_connection_timeout(60, 0);
    c.set_read_timeout(60, 0);
    c.set_write_timeout(60, 0);
    return c;
}

int enrol(int port, const std::string &codes, const std::string &tokens, int clients)
{
    const auto pairs = readPairs(codes);
    // One slot per license, sized before the threads start. Each thread writes only the slots
    // whose index it drew, so the list needs no lock; a slot left empty marks a failed enrolment.
    std::vector<std::string> out(pairs.size());
    std::atomic<size_t> next {0};
    std::atomic<int> failed {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&] {
            httplib::Client c = client(port);
            // The shared counter hands each index to exactly one thread. With 3 pairs and 2
            // threads, indexes 0 to 2 are shared out, and the draws of 3 and 4 end the two loops.
            for (size_t i = next++; i < pairs.size(); i = next++) {
                auto r
                    = c.Post("/api/v1/enrol", httplib::Params {{"license", pairs[i].first}, {"code", pairs[i].second}});
                const std::string key = "\"token\":\"";
                // The result is empty when no answer came, so it is tested before its status. An
                // answer of 200 without a token counts as failed too.
                const size_t at = r && r->status == 200 ? r->body.find(key) : std::string::npos;
                if (at == std::string::npos) {
                    ++failed;
                    continue;
                }
                // The token is taken as the 64 characters after the key, without looking for the
                // closing quote.
                out[i] = r->body.substr(at + key.size(), 64);
            }
        });
    }
    // The slots are read only after every thread has been joined, which makes their writes visible
    // here.
    for (auto &t : threads)
        t.join();
    std::ofstream f(tokens);
    // The tokens come out in the order of the codes file, whichever thread finished first.
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!out[i].empty())
            f << pairs[i].first << '\t' << out[i] << '\n';
    }
    std::printf("enrolled %zu, failed %d\n", pairs.size() - static_cast<size_t>(failed.load()), failed.load());
    return failed == 0 ? 0 : 1;
}

int upload(int port, const std::string &tokens, const std::string &folder, int clients, size_t count,
           const std::string &path, const std::string &receipts)
{
    auto pairs = readPairs(tokens);
    if (count > 0 && count < pairs.size())
        pairs.resize(count);
    // All packages are read into memory before the clock starts, so reading the disk adds nothing
    // to the times.
    std::vector<std::string> bodies(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        bodies[i] = readAll(folder + "/" + pairs[i].first + ".ZIP");
    // -1 marks an upload without a 202 answer; only a successful one replaces it, and the filter
    // below relies on that.
    std::vector<double> times(pairs.size(), -1);
    std::vector<std::string> got(pairs.size());
    std::atomic<size_t> next {0};
    std::atomic<int> failed {0};
    std::mutex printing;
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&] {
            httplib::Client c = client(port);
            for (size_t i = next++; i < pairs.size(); i = next++) {
                const auto sent = Clock::now();
                auto r = c.Post(path.c_str(), httplib::Headers {{"Authorization", "Bearer " + pairs[i].second}},
                                bodies[i], "application/zip");
                if (!r || r->status != 202) {
                    // Every failure is counted, but only the first five are printed: the old value
                    // of the counter is compared, so 0 to 4 pass.
                    if (failed++ < 5) {
                        const std::lock_guard<std::mutex> lock(printing);
                        std::fprintf(stderr, "upload %s: %s\n", pairs[i].first.c_str(),
                                     r ? (std::to_string(r->status) + " " + r->body).c_str()
                                       : httplib::to_string(r.error()).c_str());
                    }
                    continue;
                }
                // Covers sending the package and reading the whole answer.
                times[i] = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                const std::string key = "\"receipt\":\"";
                const size_t at = r->body.find(key);
                // The receipt runs to the next quote. In {"receipt":"AB12"} the key is found at 1
                // and is 11 long, so the value starts at 12, the quote is at 16, and 16 - 1 - 11
                // gives 4 characters.
                if (at != std::string::npos)
                    got[i] = r->body.substr(at + key.size(), r->body.find('"', at + key.size()) - at - key.size());
            }
        });
    }
    for (auto &t : threads)
        t.join();
    // Wall time of the whole run, including starting the threads and connecting.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> ok;
    for (double v : times) {
        if (v >= 0)
            ok.push_back(v);
    }
    if (!receipts.empty()) {
        std::ofstream f(receipts);
        for (size_t i = 0; i < pairs.size(); ++i) {
            // The token goes first, because the status command sends it as the authorization for
            // the receipt beside it.
            if (!got[i].empty())
                f << pairs[i].second << '\t' << got[i] << '\n';
        }
    }
    std::printf("answered %zu failed %d p50_ms %.1f p99_ms %.1f max_ms %.1f seconds %.2f per_second %.0f\n", ok.size(),
                failed.load(), percentile(ok, 0.5), percentile(ok, 0.99), percentile(ok, 1.0), seconds,
                static_cast<double>(ok.size()) / seconds);
    return failed == 0 ? 0 : 1;
}

int status(int port, const std::string &receipts, size_t count)
{
    auto pairs = readPairs(receipts);
    if (count > 0 && count < pairs.size())
        pairs.resize(count);
    // One client on one thread: a request is sent only after the one before has been answered, so
    // the times hold no waiting behind this program's own requests.
    httplib::Client c = client(port);
    std::vector<double> times;
    int failed = 0;
    for (const auto &[token, receipt] : pairs) {
        const auto sent = Clock::now();
        auto r = c.Get(("/api/v1/submissions/" + receipt).c_str(),
                       httplib::Headers {{"Authorization", "Bearer " + token}});
        if (!r || r->status != 200) {
            ++failed;
            continue;
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    std::printf("status %zu failed %d p50_ms %.2f p99_ms %.2f\n", times.size(), failed, percentile(times, 0.5),
                percentile(times, 0.99));
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() >= 4 && a[0] == "enrol")
        return enrol(std::stoi(a[1]), a[2], a[3], a.size() > 4 ? std::stoi(a[4]) : 16);
    if (a.size() >= 5 && a[0] == "upload")
        return upload(std::stoi(a[1]), a[2], a[3], std::stoi(a[4]), a.size() > 5 ? std::stoul(a[5]) : 0,
                      a.size() > 6 ? a[6] : "/api/v1/submissions", a.size() > 7 ? a[7] : "");
    if (a.size() >= 3 && a[0] == "status")
        return status(std::stoi(a[1]), a[2], a.size() > 3 ? std::stoul(a[3]) : 0);
    std::fputs("usage: office-loadgen enrol|upload|status ... (see the source's heading)\n", stderr);
    return 2;
}
