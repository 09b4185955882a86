// The game's own submission against the real ranking server program: what a
// player's Send gets back, what survives a restart or a kill, and what the
// server refuses to start on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "FakeServices.h"
#include "RankingServerProcess.h"
#include "http/HttpText.h"
#include "platform/net/CurlHttpClient.h"
#include "ranking/SendScore.h"
#include "server/ScoreStore.h"

namespace fs = std::filesystem;

namespace {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "zk-rank-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The rank and the total the answer names, or {0, 0}.
std::pair<int, int> RankIn(const std::string& answer) {
    std::smatch match;
    if (!std::regex_search(answer, match, std::regex("rank ([0-9]+) of ([0-9]+)"))) {
        return {0, 0};
    }
    return {std::stoi(match[1]), std::stoi(match[2])};
}

std::string Send(const RankingServerProcess& server, const std::string& area,
                 const std::string& name, int level, int hits) {
    setenv("ZANKORUC_RANKING_HOST", server.host().c_str(), 1);
    platform::CurlHttpClient http;
    ScriptedDialogs dialogs;
    return SendScore(http, dialogs, area, name, level, hits);
}

TEST(RankingServer, AnswersTheRankAndKeepsScoresAcrossARestart) {
    TempFolder folder;
    std::string database = "sqlite:" + (folder.path / "ranking.sqlite3").string();
    {
        RankingServerProcess server(database);
        ASSERT_TRUE(server.started()) << server.ErrorText();
        std::string first = Send(server, "Japan", "Ann", 3, 2);
        EXPECT_EQ(RankIn(first), std::make_pair(1, 1)) << first;
        EXPECT_NE(first.find("Ann"), std::string::npos) << first;
        // Fewer hits rank higher; equal hits share the rank.
        EXPECT_EQ(RankIn(Send(server, "", "Bob", 3, 1)), std::make_pair(1, 2));
        EXPECT_EQ(RankIn(Send(server, "Secret", "Cy", 3, 2)), std::make_pair(2, 3));
        // Another level counts on its own.
        EXPECT_EQ(RankIn(Send(server, "Japan", "Dee", 1, 9)), std::make_pair(1, 1));
        // A name the query would otherwise split arrives whole.
        std::string tricky = Send(server, "Japan", "Tom&score=0#1", 3, 5);
        EXPECT_EQ(RankIn(tricky), std::make_pair(4, 4)) << tricky;
        EXPECT_NE(tricky.find("Tom&score=0#1"), std::string::npos) << tricky;
        EXPECT_EQ(server.Stop(SIGTERM), 0) << server.ErrorText();
        EXPECT_NE(server.ErrorText().find(" 127.0.0.1 GET /game/zankoru/GameSet.asp?aria=Japan"
                                          "&name=-&mode=0&level=3&score=2 200 "),
                  std::string::npos);
        EXPECT_NE(server.ErrorText().find("Stopping on SIGTERM"), std::string::npos);
    }
    RankingServerProcess again(database);
    ASSERT_TRUE(again.started()) << again.ErrorText();
    EXPECT_EQ(RankIn(Send(again, "Japan", "Eve", 3, 0)), std::make_pair(1, 5));
    // A closed terminal or a host's reload ends it as gracefully.
    EXPECT_EQ(again.Stop(SIGHUP), 0) << again.ErrorText();
    EXPECT_NE(again.ErrorText().find("Stopping on SIGHUP"), std::string::npos);
}

TEST(RankingServer, AKillLosesNoAnsweredScoreAndHalfWritesNothing) {
    TempFolder folder;
    std::string database = "sqlite:" + (folder.path / "ranking.sqlite3").string();
    std::set<std::string> registered;
    {
        RankingServerProcess server(database, {"--max-per-minute", "0"});
        ASSERT_TRUE(server.started()) << server.ErrorText();
        std::atomic<bool> stop = false;
        std::atomic<int> answered = 0;
        std::thread sender([&] {
            for (int i = 0; !stop; ++i) {
                std::string name = "K" + std::to_string(i);
                if (RankIn(Send(server, "Japan", name, 2, i % 7)).first > 0) {
                    registered.insert(name);  // read only after the join
                    ++answered;
                }
            }
        });
        while (answered < 40) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(server.Stop(SIGKILL), -SIGKILL);
        stop = true;
        sender.join();
    }
    auto store = server::OpenScoreStore(database);
    std::vector<server::StoredScore> kept = store->Top(2, 100000, "");
    std::set<std::string> names;
    for (const server::StoredScore& score : kept) {
        names.insert(score.name);
        EXPECT_EQ(score.area, "Japan");
    }
    for (const std::string& name : registered) {
        EXPECT_TRUE(names.count(name)) << name << " was answered but is gone";
    }
    // The counts behind the ranks agree with the rows: the next score is
    // counted as one more than what is stored.
    server::NewScore next;
    next.level = 2;
    next.hits = 99;
    EXPECT_EQ(store->Add(next).total, static_cast<int64_t>(kept.size()) + 1);
}

// A database the server cannot use: it says which file, exits 1 and leaves
// the file as it was.
TEST(RankingServer, RefusesADatabaseItCannotUseAndLeavesItAlone) {
    TempFolder folder;
    fs::permissions(folder.path, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::path corrupt = folder.path / "corrupt.sqlite3";
    std::ofstream(corrupt, std::ios::binary) << std::string(4096, '\x5a') << "not a database";
    fs::path readOnly = folder.path / "readonly.sqlite3";
    server::OpenScoreStore("sqlite:" + readOnly.string());  // a good database, then made read-only
    fs::permissions(readOnly,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    struct Case {
        fs::path file;
        std::optional<std::string> user;
    };
    // Root writes whatever the permissions say: the read-only case runs as
    // an ordinary user then.
    std::optional<std::string> ordinaryUser;
    if (geteuid() == 0) {
        ordinaryUser = "nobody";
    }
    for (const Case& c : {Case{corrupt, std::nullopt}, Case{readOnly, ordinaryUser}}) {
        std::string before = ReadFile(c.file);
        RankingServerProcess server("sqlite:" + c.file.string(), {}, c.user);
        EXPECT_FALSE(server.started()) << c.file;
        EXPECT_EQ(server.exitStatus, 1) << c.file;
        EXPECT_NE(server.ErrorText().find(c.file.string()), std::string::npos)
            << server.ErrorText();
        EXPECT_EQ(ReadFile(c.file), before) << c.file;
    }
}

// What a host sees when the program cannot start, or is asked its version.
TEST(RankingServer, ExplainsWhyItCannotStart) {
    TempFolder folder;
    std::string database = "sqlite:" + (folder.path / "ranking.sqlite3").string();
    RankingServerProcess holder(database);
    ASSERT_TRUE(holder.started()) << holder.ErrorText();
    const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
        {{"--listen", holder.host(), "--database", database},
         1,
         "zankoruc-ranking: Cannot listen on " + holder.host() + ": Address already in use.\n"},
        {{"--listen", "8080"},
         1,
         "zankoruc-ranking: Cannot listen on 8080: the address is written HOST:PORT, or "
         "[IPV6]:PORT.\n"},
        {{"--listen", "127.0.0.1:0", "--database", "postgresql://kel:secret@127.0.0.1:1/none"},
         1,
         "zankoruc-ranking: cannot open the database postgresql://kel:***@127.0.0.1:1/none: "},
        {{"--max-per-minute", "-1"}, 2, "zankoruc-ranking: --max-per-minute takes 0 to 10000\n"},
        {{"extra"}, 2, "zankoruc-ranking: unexpected argument \"extra\" (see --help)\n"},
        {{"--version"}, 0, ""},
    };
    for (const auto& [arguments, status, message] : cases) {
        RankingServerProcess server("", arguments);
        EXPECT_EQ(server.exitStatus, status) << arguments.back();
        EXPECT_EQ(server.ErrorText().find(message), 0u) << server.ErrorText();
        EXPECT_EQ(server.ErrorText().find("secret"), std::string::npos);
        EXPECT_EQ(server.output, status == 0 ? "zankoruc-ranking " ZANKORUC_VERSION "\n" : "");
    }
}

// Two servers on one PostgreSQL, as a community hosts the ranking on
// several machines: a score sent to one is on the other's page, although
// each serves its page from a cache.
TEST(RankingServer, TwoServersOnOnePostgresShareTheRanking) {
    const char* uriFile = std::getenv("ZANKORUC_TEST_POSTGRES_URI_FILE");
    std::string uri = uriFile ? TrimBlanks(ReadFile(uriFile)) : "";
    ASSERT_FALSE(uri.empty()) << "no throwaway PostgreSQL (ZANKORUC_TEST_POSTGRES_URI_FILE)";
    RankingServerProcess first(uri);
    RankingServerProcess second(uri);
    ASSERT_TRUE(first.started() && second.started()) << first.ErrorText() << second.ErrorText();

    platform::CurlHttpClient http;
    auto page = [&](const RankingServerProcess& server) {
        platform::HttpRequest request;
        request.url = "http://" + server.host() + "/game/zankoru/GameResult.asp";
        return http.Send(request).body;
    };
    std::string name = "Shared" + std::to_string(getpid());
    EXPECT_EQ(page(second).find(name), std::string::npos);  // cached before the score exists
    EXPECT_GT(RankIn(Send(first, "Japan", name, 1, 3)).first, 0);
    // The other server hears of the write through the database within
    // milliseconds; a second is plenty.
    bool seen = false;
    for (int i = 0; i < 50 && !seen; ++i) {
        seen = page(second).find(name) != std::string::npos;
        if (!seen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(seen) << "the score sent to one server is not on the other's page";
    EXPECT_EQ(first.Stop(SIGTERM), 0);
    EXPECT_EQ(second.Stop(SIGINT), 0);
}

}  // namespace
