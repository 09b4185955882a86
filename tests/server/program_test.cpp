// The zankoruc-ranking program itself: its options, the "listening on"
// line, serving, a clean exit on SIGTERM and its messages when it cannot
// start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/ListenSocket.h"

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

Child Start(const std::vector<std::string>& arguments) {
    int out[2], err[2];
    pipe(out);
    pipe(err);
    Child run;
    run.pid = fork();
    if (run.pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char*> argv{const_cast<char*>(ZANKORUC_RANKING_PROGRAM)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    run.out = out[0];
    run.err = err[0];
    return run;
}

// What `fd` gives until `stop` is seen in it (never when empty), it ends,
// or 10 s pass.
std::string ReadUntil(int fd, const std::string& stop = "") {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((stop.empty() || text.find(stop) == std::string::npos) &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    return text;
}

// The exit status, or -1 when the program has not ended within 10 s.
int Finish(Child& run) {
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(10000);
    }
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
    return -1;
}

std::string Get(int port, const std::string& target) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::string request = "GET " + target + " HTTP/1.0\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply = ReadUntil(fd);
    close(fd);
    return reply;
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/zankoruc-ranking-test-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override { std::system(("rm -rf " + folder).c_str()); }
    std::string folder;
};

TEST_F(Program, ServesUntilSigterm) {
    Child run = Start({"--listen", "127.0.0.1:0", "--database", "sqlite:" + folder + "/r.sqlite3"});
    std::string out = ReadUntil(run.out, "\n");
    ASSERT_EQ(0u, out.find("listening on 127.0.0.1:")) << out;
    int port = std::stoi(out.substr(23));

    EXPECT_EQ(0u, Get(port, "/healthz").find("HTTP/1.1 200 "));
    std::string reply = Get(port, "/game/zankoru/GameSet.asp?aria=UK&name=Kel&level=2&score=4");
    EXPECT_NE(std::string::npos, reply.find("Normal, 4 hits: rank 1 of 1.")) << reply;
    EXPECT_NE(std::string::npos, Get(port, "/game/zankoru/GameResult.asp").find("<td>Kel</td>"));

    kill(run.pid, SIGTERM);
    EXPECT_EQ(0, Finish(run));
    std::string log = ReadUntil(run.err);
    EXPECT_NE(std::string::npos, log.find(" 127.0.0.1 GET /healthz 200 ")) << log;
    EXPECT_NE(std::string::npos, log.find("Stopping on SIGTERM")) << log;
}

TEST_F(Program, ExplainsWhyItCannotStart) {
    int taken = server::OpenListenSocket("127.0.0.1:0");
    std::string takenAddress = server::ListeningAddress(taken);
    std::string database = "sqlite:" + folder + "/r.sqlite3";
    std::string junk = folder + "/junk.sqlite3";  // a file that is no database
    FILE* file = fopen(junk.c_str(), "w");
    fputs("These are not the scores you are looking for.\n", file);
    fclose(file);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"--listen", takenAddress, "--database", database},
         1,
         "zankoruc-ranking: Cannot listen on " + takenAddress + ": Address already in use.\n"},
        {{"--listen", "8080", "--database", database},
         1,
         "zankoruc-ranking: Cannot listen on 8080: the address is written HOST:PORT, or "
         "[IPV6]:PORT.\n"},
        {{"--listen", "127.0.0.1:0", "--database", "sqlite:" + junk},
         1,
         "zankoruc-ranking: cannot open the database sqlite:" + junk + ": "},
        {{"--listen", "127.0.0.1:0", "--database", "postgresql://kel:secret@127.0.0.1:1/none"},
         1,
         "zankoruc-ranking: cannot open the database postgresql://kel:***@127.0.0.1:1/none: "},
        {{"--max-per-minute", "-1"}, 2, "zankoruc-ranking: --max-per-minute takes 0 to 10000\n"},
        {{"--max-per-minute", "x"}, 2, "zankoruc-ranking: Cannot parse integer value"},
        {{"extra"}, 2, "zankoruc-ranking: unexpected argument \"extra\" (see --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        Child run = Start(c.arguments);
        EXPECT_EQ(c.status, Finish(run));
        std::string err = ReadUntil(run.err);
        EXPECT_EQ(0u, err.find(c.message)) << err;
        EXPECT_EQ(std::string::npos, err.find("secret"));
        EXPECT_EQ("", ReadUntil(run.out));
        close(run.out);
        close(run.err);
    }
    close(taken);
}

TEST_F(Program, PrintsItsVersion) {
    Child run = Start({"--version"});
    EXPECT_EQ(0, Finish(run));
    EXPECT_EQ("zankoruc-ranking " ZANKORUC_VERSION "\n", ReadUntil(run.out));
}

}  // namespace
