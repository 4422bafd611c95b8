// The debug protocol over real loopback sockets: the listener and its
// token, the table of requests and their replies, and the in-process
// dispatch of bare lines.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "server_world.h"

namespace {

using debug_client::Reply;

// Tests that need the server call start() and start_polling(); the others use the debug functions
// directly.
class DebugProtocol : public ServerTest {};

// The local addresses /proc/net/tcp lists on a port, as "ADDR:PORT".
std::vector<std::string> tcp_locals(int port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::vector<std::string> found;
    char want[8];
    // The kernel prints the port as four upper-case hex digits, so 8080 becomes ":1F90": five
    // characters and the terminator, which fit in want.
    std::snprintf(want, sizeof want, ":%04X", port);
    // The first line holds the column titles.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        // The size check comes first because local.size() - 5 would wrap round on a shorter field.
        if (local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0) found.push_back(local);
    }
    return found;
}

TEST_F(DebugProtocol, ListenerAndToken) {
    ASSERT_TRUE(start()) << out;
    start_polling();
    const std::string p = std::to_string(port);
    EXPECT_NE(out.find("tolvane: debug server LISTENING on 127.0.0.1:" + p + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("tolvane: debug server token in psx_debug_" + p + ".token\n"), std::string::npos) << out;
    EXPECT_LT(out.find("LISTENING"), out.find("token in"));

    char hex_port[8];
    std::snprintf(hex_port, sizeof hex_port, "%04X", port);
    const auto locals = tcp_locals(port);
    ASSERT_FALSE(locals.empty());
    for (const std::string &l : locals) EXPECT_EQ(l, std::string("0100007F:") + hex_port);

    const std::string file = at("psx_debug_" + p + ".token");
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    // Since lstat does not follow links, this also rules out a symbolic link.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
    EXPECT_EQ(scratch.read("psx_debug_" + p + ".token"), token + "\n");

    // Without the token, or with a wrong one, nothing runs; pings included.
    std::string wrong = token;
    // Swaps one hex digit for another, so the wrong token keeps the right length and alphabet and
    // only a comparison of the content can refuse it.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    // No token, a wrong one of full length, the first 31 characters of the right one, a ping, and
    // a bare command name, which the in-process dispatch would accept.
    const std::string refused[] = {
        "{\"cmd\":\"seam_count\",\"id\":4}\n",
        "{\"token\":\"" + wrong + "\",\"cmd\":\"seam_count\",\"id\":4}\n",
        "{\"token\":\"" + token.substr(0, 31) + "\",\"cmd\":\"seam_count\",\"id\":4}\n",
        "{\"cmd\":\"ping\",\"id\":4}\n",
        "seam_count\n",
    };
    for (const std::string &request : refused) {
        const Reply r = debug_client::exchange(port, request);
        EXPECT_TRUE(r.closed);
        // A refusal still echoes the request's id; the bare line has none and gets 0.
        const int id = request.find("\"id\"") == std::string::npos ? 0 : 4;
        EXPECT_EQ(r.text, "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"missing or wrong token\"}\n")
            << request;
    }
    EXPECT_EQ(seam::count_runs.load(), 0);

    stop_polling();
    debug_server_shutdown();
    // The token file must be gone as soon as shutdown returns.
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    debug_server_shutdown();  // twice is harmless
}

TEST_F(DebugProtocol, PortInUse) {
    int port_taken = 0, holder = -1;
    // Another process can take the free port before it is bound here, so a failed bind or listen
    // tries again with a new port, up to 20 times.
    for (int attempt = 0; attempt < 20 && holder < 0; ++attempt) {
        port_taken = debug_client::free_port();
        holder = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port_taken));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(holder, 1) != 0) {
            close(holder);
            holder = -1;
        }
    }
    ASSERT_GE(holder, 0);
    // Counted before the call, to show below that a failed start leaves no I/O thread behind.
    const int threads = server_world::thread_count();
    testing::internal::CaptureStdout();
    debug_server_init(port_taken);
    const std::string text = testing::internal::GetCapturedStdout();
    // Compares the whole output, so a LISTENING or token line after the failure would also be
    // caught.
    EXPECT_EQ(text, "tolvane: debug server bind(" + std::to_string(port_taken) + ") FAILED\n");
    // Starts at -1 so that the 0 expected below has to come from the call.
    int listening = -1, p = 0, err = 0;
    debug_server_get_status(&listening, &p, &err);
    EXPECT_EQ(listening, 0);
    // The port is reported even though the bind failed, along with the errno value.
    EXPECT_EQ(p, port_taken);
    EXPECT_EQ(err, EADDRINUSE);
    EXPECT_EQ(server_world::thread_count(), threads);
    EXPECT_NE(access(at("psx_debug_" + std::to_string(port_taken) + ".token").c_str(), F_OK), 0);
    close(holder);
}

// What a reply must be: exact text, or one JSON object with this id and
// ok, an error text, or the length of the whole reply.
struct Expect {
    // Left implicit so that a table row can give the reply text in braces. An empty text means
    // that the connection closes without a reply.
    Expect(const std::string &text) : exact(text) {}
    Expect(int i, bool o, const std::string &e = "", size_t n = 0, int r = 0)
        : id(i), ok(o), error(e), length(n), runs(r) {}
    std::string exact;
    int id = 0;
    bool ok = false;
    std::string error;
    // Zero leaves the length unchecked.
    size_t length = 0;
    int runs = 0;  // seam_count's runs it adds
};

TEST_F(DebugProtocol, RequestTable) {
    ASSERT_TRUE(start()) << out;
    start_polling();
    const std::string t = "\"token\":\"" + token + "\"";
    const std::string unknown3 = "{\"id\":3,\"ok\":false,\"error\":\"unknown command\"}\n";
    // A line of exactly n characters running seam_count.
    auto line_of = [&](size_t n) {
        std::string head = "{" + t + ",\"cmd\":\"seam_count\",\"id\":9,\"pad\":\"";
        // The 2 stands for the closing quote and brace. With a 32-character token head has 77
        // characters, so n = 8191 takes 8112 of padding. The newline is not counted in n.
        return head + std::string(n - head.size() - 2, 'p') + "\"}";
    };
    struct Row {
        std::string bytes;
        Expect want;
    };
    // Several rows guard a boundary. "ping" inside a note must not count as a ping, and an id sent
    // as the string "7" is read as 7. Of two lines sent at once only the first runs. 8191
    // characters pass and 8192 do not, while the row of 9000 has no newline, so the server must
    // refuse it without waiting for one. The NUL is added as a separate string because a literal
    // would end there.
    const std::vector<Row> rows = {
        {"{" + t + ",\"cmd\":\"ping\",\"id\":5}\n", {"{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n"}},
        {"{" + t + ",\"cmd\":\"nope\",\"id\":3}\n", {unknown3}},
        {"{" + t + ",\"cmd\":\"nope\",\"id\":3}\r\n", {unknown3}},
        {"{" + t + ",\"id\":\"7\",\"cmd\":\"seam_count\"}\n", Expect(7, true, "", 0, 1)},
        {"{" + t + ",\"cmd\":\"seam_count\"}\n", Expect(0, true, "", 0, 1)},
        {"{" + t + ",\"cmd\":\"seam_count\",\"note\":\"ping\",\"id\":6}\n", Expect(6, true, "", 0, 1)},
        {"\n", Expect("")},
        {"\r\n", Expect("")},
        {"{" + t + ",\"id\":3,\"cmd\":\"nope\n", {unknown3}},                   // unterminated object
        {"{" + t + ",\"id\":3,\"cmd\":}\n", {unknown3}},                       // a key without a value
        {"{" + t + ",\"id\":3,\"cmd\":\"\x01\x02\x7f\"}\n", {unknown3}},       // control bytes
        {std::string("{") + t + ",\"id\":3,\"cmd\":\"seam_co" + std::string(1, '\0') + "unt\"}\n", {unknown3}},
        {"{" + t + ",\"cmd\":\"seam_count\",\"id\":1}\n{" + t + ",\"cmd\":\"seam_count\",\"id\":2}\n",
         Expect(1, true, "", 0, 1)},
        {line_of(8191) + "\n", Expect(9, true, "", 0, 1)},
        {line_of(8192) + "\n", Expect(9, false, "request line too long (at most 8191 characters)")},
        {line_of(9000), Expect(9, false, "request line too long (at most 8191 characters)")},
        {"{" + t + ",\"cmd\":\"seam_len\",\"len\":65535,\"id\":11}\n", Expect(11, true, "", 65535)},
        {"{" + t + ",\"cmd\":\"seam_len\",\"len\":65536,\"id\":12}\n", Expect(12, true, "", 65536)},
        {"{" + t + ",\"cmd\":\"seam_len\",\"len\":300000,\"id\":13}\n", Expect(13, true, "", 300000)},
        {"{" + t + ",\"cmd\":\"seam_silent\",\"id\":14}\n", Expect("")},
        {"{" + t + ",\"cmd\":\"seam_huge\",\"id\":15}\n", Expect(15, false, "reply too large (over 64 MiB)")},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        // The counter runs on through the whole table, so each row is judged by the difference.
        const int before = seam::count_runs.load();
        const Reply r = debug_client::exchange(port, row.bytes);
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_TRUE(r.closed);
        EXPECT_EQ(seam::count_runs.load() - before, row.want.runs);
        // Expect("") leaves all these fields at their defaults, which is how a row asks for an
        // empty reply. Expect(0, true, ...) also has id 0 but sets ok, so it goes on to the JSON
        // checks.
        if (!row.want.exact.empty() || (row.want.id == 0 && !row.want.ok && row.want.error.empty())) {
            EXPECT_EQ(r.text, row.want.exact);
            continue;
        }
        if (row.want.length) {
            EXPECT_EQ(r.text.size(), row.want.length);
        }
        JsonValue v;
        // A reply that does not parse ends the whole test, so the later rows are not tried.
        ASSERT_TRUE(debug_client::parse(r.text, &v)) << r.text.substr(0, 200);
        EXPECT_EQ(v["id"].number, row.want.id);
        if (row.want.length) continue;  // the padding reply has no "ok"
        EXPECT_EQ(v["ok"].boolean, row.want.ok);
        if (!row.want.error.empty()) {
            EXPECT_EQ(v["error"].text, row.want.error);
        }
    }
}

TEST_F(DebugProtocol, InProcessBareLines) {
    // No server: the dispatch reads a bare line as the command's name.
    struct Case {
        const char *line;
        std::string reply;
        int runs;
    };
    // The counts 1, 2 and 3 build on each other, so the order of the cases matters. Trailing
    // blanks and a carriage return are dropped from a bare name, and a value without quotes is
    // still read as the command.
    const Case cases[] = {
        {"seam_count", "{\"id\":0,\"ok\":true,\"count\":1}\n", 1},
        {"seam_count  \r", "{\"id\":0,\"ok\":true,\"count\":2}\n", 1},
        {"{\"cmd\":seam_count,\"id\":4}", "{\"id\":4,\"ok\":true,\"count\":3}\n", 1},
        {"no_such_command", "{\"id\":0,\"ok\":false,\"error\":\"unknown command\"}\n", 0},
        {"", "", 0},
    };
    for (const Case &c : cases) {
        const int before = seam::count_runs.load();
        debug_server_dispatch_line(c.line);
        size_t n = 0;
        const char *text = debug_server_reply_text(&n);
        // Built from the returned length, not up to a terminator. The empty line must give an
        // empty reply, so nothing of the previous case may remain.
        EXPECT_EQ(std::string(text, n), c.reply) << c.line;
        EXPECT_EQ(seam::count_runs.load() - before, c.runs);
    }
    // Outside a command the reply functions append nothing.
    debug_server_send_line("stray");
    debug_server_send_fmt("%s", "stray");
    // Starts at 1 so that the 0 must come from the call. The last case above left the reply empty,
    // so any stray text would show.
    size_t n = 1;
    debug_server_reply_text(&n);
    EXPECT_EQ(n, 0u);
}

}  // namespace
