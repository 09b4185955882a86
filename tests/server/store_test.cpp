// The score store on SQLite and on the throwaway PostgreSQL server ctest
// starts: what only the store lets one see. What the whole server shows
// (ranks, restarts, a kill, bad files, shared PostgreSQL) is in tests/ranking.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "server/ScoreStore.h"

namespace {

namespace fs = std::filesystem;
using namespace server;

NewScore Score(int level, int hits, const std::string& name = "", const std::string& area = "") {
    return {level, hits, name, area, "0", 1700000000};
}

// The message of the StoreError opening `address` throws, or "" when it opens.
std::string Opening(const std::string& address) {
    try {
        OpenScoreStore(address);
    } catch (const StoreError& error) {
        return error.what();
    }
    return "";
}

bool Eventually(const std::function<bool()>& condition) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits until the stamp holds still for a while; what it holds at then.
uint64_t Settled(ScoreStore& store) {
    uint64_t settled = 0;
    EXPECT_TRUE(Eventually([&] {
        settled = store.ChangeStamp();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return store.ChangeStamp() == settled;
    })) << "the stamp never held still";
    return settled;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The first column of the first row `sql` answers, or "".
std::string SqliteQuery(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    char** table = nullptr;
    int rows = 0, columns = 0;
    EXPECT_EQ(sqlite3_get_table(db, sql.c_str(), &table, &rows, &columns, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db);
    std::string value = rows > 0 && table[columns] ? table[columns] : "";
    sqlite3_free_table(table);
    sqlite3_close(db);
    return value;
}

std::string PgQuery(const std::string& uri, const std::string& sql) {
    PGconn* conn = PQconnectdb(uri.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
        << sql << ": " << PQerrorMessage(conn);
    std::string value =
        status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    PQfinish(conn);
    return value;
}

// The throwaway server's URI, which ctest leaves in a file; skips the test
// run by hand without one, fails it when the file is empty.
void FindPostgres(std::string& uri) {
    const char* file = std::getenv("ZANKORUC_TEST_POSTGRES_URI_FILE");
    if (!file) {
        GTEST_SKIP() << "no PostgreSQL server: ZANKORUC_TEST_POSTGRES_URI_FILE is not set";
    }
    std::ifstream(file) >> uri;
    ASSERT_FALSE(uri.empty()) << file << " holds no URI: did tools/pg-throwaway.sh start it?";
}

// A database for one test, reachable directly as well to damage or age it:
// a SQLite file in a folder the store makes, or a fresh PostgreSQL
// database (tests run in parallel, each with its own notification channel).
class Scratch {
  public:
    explicit Scratch(const std::string& serverUri = "") : m_server(serverUri) {
        static int made = 0;
        std::string unique = std::to_string(getpid()) + "_" + std::to_string(++made);
        fs::path file = fs::temp_directory_path() / ("zk-store-" + unique) / "ranking.sqlite3";
        name = Postgres() ? "zk_store_" + unique : file.string();
        address = Postgres() ? m_server + (m_server.find('?') == std::string::npos ? "?" : "&") +
                                   "dbname=" + name
                             : "sqlite:" + name;
        if (Postgres()) {
            PgQuery(m_server, "CREATE DATABASE " + name);
        }
    }
    ~Scratch() {
        if (!Postgres()) {
            fs::remove_all(fs::path(name).parent_path());
        } else {
            PgQuery(m_server, "DROP DATABASE " + name + " WITH (FORCE)");
        }
    }
    bool Postgres() const { return !m_server.empty(); }
    std::string Query(const std::string& sql) {
        return Postgres() ? PgQuery(address, sql) : SqliteQuery(name, sql);
    }

    std::string name;     // how its messages name it
    std::string address;  // what OpenScoreStore is given

  private:
    std::string m_server;
};

class StoreTest : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        std::string uri;
        if (GetParam() == "postgres") {
            FindPostgres(uri);
        }
        if (GetParam() == "sqlite" || !uri.empty()) {
            m_db = std::make_unique<Scratch>(uri);
        }
    }
    std::unique_ptr<ScoreStore> Open() { return OpenScoreStore(m_db->address); }

    std::unique_ptr<Scratch> m_db;
};

// Each score with the rank and total it gets; then what Top(level, limit,
// area) lists, by name.
TEST_P(StoreTest, RanksShareTiesAndTopListsFewestHitsThenEarliest) {
    const std::tuple<NewScore, int64_t, int64_t> added[] = {
        {Score(1, 4, "a", "Tokyo"), 1, 1},
        {Score(1, 2, "b", "Osaka"), 1, 2},  // a better score goes first
        {Score(1, 4, "c", "Tokyo"), 2, 3},  // equal hits share the rank
        {Score(1, 2, "d", "Tokyo"), 1, 4},
        {Score(2, 1, "e", "Osaka"), 1, 1},  // another level counts apart
        {Score(1, 7, "f", ""), 5, 5},       // 1, 1, 3, 3, 5
        {Score(2, 4, "g", ""), 2, 2},       // behind e alone, not b and d too
        {Score(1, 0, "h", ""), 1, 6},
    };
    auto store = Open();
    for (const auto& [score, rank, total] : added) {
        Standing standing = store->Add(score);
        EXPECT_EQ(standing.rank, rank) << score.name;
        EXPECT_EQ(standing.total, total) << score.name;
    }
    const std::tuple<int, int, std::string, std::string> cases[] = {
        {1, 10, "", "hbdacf"}, {1, 3, "", "hbd"}, {1, 10, "Tokyo", "dac"},
        {1, 1, "Osaka", "b"},  {2, 10, "", "eg"}, {2, 10, "Tokyo", ""},
        {3, 10, "", ""},       {1, 0, "", ""},    {1, 10, "tokyo", ""},
    };
    for (const auto& [level, limit, area, expected] : cases) {
        std::string names;
        for (const StoredScore& score : store->Top(level, limit, area)) {
            names += score.name;
        }
        EXPECT_EQ(names, expected) << level << " " << limit << " '" << area << "'";
    }
}

TEST_P(StoreTest, TextComesBackByteForByte) {
    const std::string names[] = {"O'Brien",      "'); DROP TABLE scores; --", "剣士の名前",
                                 "Émilie 🗡", "$1 ?1 :a @b %s \\",         "",
                                 "  spaced out "};
    auto store = Open();
    const int64_t createdAt = 4102444800;  // past 2038: needs more than 32 bits
    for (size_t i = 0; i < std::size(names); ++i) {
        store->Add({2, 10, names[i], names[i] + " area", names[i] + " mode",
                    createdAt + static_cast<int64_t>(i)});
    }
    std::vector<StoredScore> top = store->Top(2, 100, "");
    ASSERT_EQ(top.size(), std::size(names));
    for (size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(top[i].name, names[i]);
        EXPECT_EQ(top[i].area, names[i] + " area");
        EXPECT_EQ(top[i].mode, names[i] + " mode");
        EXPECT_EQ(top[i].createdAt, createdAt + static_cast<int64_t>(i));
        EXPECT_EQ(top[i].level * 100 + top[i].hits, 210);
    }
    // The area filter compares the same bytes.
    EXPECT_EQ(store->Top(2, 10, names[3] + " area").size(), 1u);
}

TEST_P(StoreTest, RefusedRegistrationLeavesNothingBehind) {
    auto store = Open();
    store->Add(Score(1, 5, "first"));
    m_db->Query(m_db->Postgres()
                    ? "ALTER TABLE scores ADD CHECK (name <> 'refused')"
                    : "CREATE TRIGGER refuse BEFORE INSERT ON scores"
                      " WHEN NEW.name = 'refused' BEGIN SELECT RAISE(ABORT, 'no'); END");
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            store->Add(Score(1, 3, "refused"));
            ADD_FAILURE() << "the refused score was taken";
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find(m_db->name), std::string::npos)
                << error.what();
        }
    }
    // Neither the level's count nor the count of 3 hits kept the refused ones.
    Standing standing = store->Add(Score(1, 4, "second"));
    EXPECT_EQ(standing.rank, 1);
    EXPECT_EQ(standing.total, 2);
    EXPECT_EQ(store->Top(1, 10, "").size(), 2u);
}

TEST_P(StoreTest, ChangeStampMovesWithEveryRegistrationWhoeverMakesIt) {
    auto reader = Open();
    auto writer = Open();
    uint64_t before = reader->ChangeStamp();
    reader->Top(1, 10, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(reader->ChangeStamp(), before) << "nothing was registered";

    writer->Add(Score(1, 3));
    EXPECT_TRUE(Eventually([&] { return reader->ChangeStamp() != before; }))
        << "another server's registration went unseen";
    // Its own registration shows at once, for the page asked right after it.
    uint64_t settled = Settled(*reader);
    reader->Add(Score(1, 4));
    EXPECT_NE(reader->ChangeStamp(), settled);
}

TEST_P(StoreTest, ReopeningKeepsTheScoresAndANewerSchemaIsRefused) {
    Open()->Add(Score(1, 5, "a"));
    EXPECT_EQ(Open()->Add(Score(1, 3, "b")).total, 2);
    m_db->Query("UPDATE ranking_schema SET version = version + 1");
    std::string error = Opening(m_db->address);
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    EXPECT_NE(error.find(m_db->name), std::string::npos) << error;
    EXPECT_EQ(m_db->Query("SELECT count(*) FROM scores"), "2");
}

TEST_P(StoreTest, ParallelRegistrationsEachCountAllBefore) {
    auto store = Open();
    constexpr int kThreads = 4, kEach = 25, kAll = kThreads * kEach;
    std::vector<int64_t> totals(kAll), expected(kAll);
    std::vector<std::future<void>> runs;
    for (int t = 0; t < kThreads; ++t) {
        runs.push_back(std::async(std::launch::async, [&, t] {
            for (int i = t * kEach; i < (t + 1) * kEach; ++i) {
                totals[i] = store->Add(Score(2, 1 + i % 9)).total;
            }
        }));
    }
    for (std::future<void>& run : runs) {
        run.get();  // a StoreError fails the test here
    }
    std::sort(totals.begin(), totals.end());
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(totals, expected) << "two registrations saw the same number of entries";
    EXPECT_EQ(store->Top(2, 1000, "").size(), expected.size());
    // The per-hits counts lost nothing either.
    Standing worst = store->Add(Score(2, 10));
    EXPECT_EQ(worst.rank, kAll + 1);
    EXPECT_EQ(worst.total, kAll + 1);
}

// Another program holding the write lock (SQLite) or the table (PostgreSQL):
// every registration fails within the time-out, however many wait, and
// succeeds again once the lock is gone.
TEST_P(StoreTest, ALockedDatabaseFailsEachRegistrationWithinTheTimeOut) {
    if (!m_db) {
        return;
    }
    auto store = OpenScoreStore(m_db->address, std::chrono::milliseconds(500));
    sqlite3* file = nullptr;
    PGconn* session = nullptr;
    if (m_db->Postgres()) {
        session = PQconnectdb(m_db->address.c_str());
        PQclear(PQexec(session, "BEGIN"));
        PQclear(PQexec(session, "LOCK TABLE scores IN EXCLUSIVE MODE"));
    } else {
        sqlite3_open(m_db->name.c_str(), &file);
        ASSERT_EQ(sqlite3_exec(file, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<std::future<bool>> registrations;
    for (int i = 0; i < 3; ++i) {
        registrations.push_back(std::async(std::launch::async, [&] {
            try {
                store->Add(Score(1, 5));
                return true;
            } catch (const StoreError&) {
                return false;
            }
        }));
    }
    for (auto& registration : registrations) {
        EXPECT_FALSE(registration.get()) << "registered past another program's lock";
    }
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::milliseconds(1400));
    PQfinish(session);
    sqlite3_close(file);
    EXPECT_EQ(store->Add(Score(1, 5)).total, 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, StoreTest, testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// Files with a SQLite header that are still not ours (a file without one is
// refused before SQLite reads it: tests/ranking).
TEST(SqliteFile, DamagedOrForeignDatabasesAreRefusedAndLeftAlone) {
    for (bool foreign : {false, true}) {
        Scratch db;
        fs::path folder = fs::path(db.name).parent_path();
        fs::create_directory(folder);
        if (foreign) {
            db.Query("CREATE TABLE notes (text TEXT)");
        } else {
            std::ofstream(db.name)
                << std::string("SQLite format 3\0", 16) << std::string(4096, 'Z');
        }
        std::string bytes = ReadBytes(db.name);
        std::string error = Opening(db.name);  // a bare path is a SQLite file too
        EXPECT_NE(error.find(db.name + " is not a ranking database"), std::string::npos) << error;
        EXPECT_EQ(ReadBytes(db.name), bytes) << foreign;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << "files made beside it";
    }
    EXPECT_NE(Opening("sqlite:"), "");
}

// What the health check must see under a running server: a file damaged
// (every read then fails) or deleted (registrations would go into a file
// nobody opens again).
TEST(SqliteFile, HealthFailsOnADamagedOrDeletedFile) {
    for (const std::string harm : {"none", "damaged", "deleted"}) {
        Scratch db;
        auto store = OpenScoreStore(db.address);
        for (int hits = 0; hits < 50; ++hits) {
            store->Add(Score(1, hits, std::string(60, 'n')));
        }
        if (harm == "damaged") {
            store.reset();  // its pages are in the main file now
            int page =
                std::stoi(db.Query("SELECT rootpage FROM sqlite_master WHERE name = 'scores'"));
            std::fstream file(db.name, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp((page - 1) * 4096);
            file << std::string(4096, 'Z');
            file.close();
            store = OpenScoreStore(db.address);
        } else if (harm == "deleted") {
            fs::remove(db.name);
        }
        EXPECT_EQ(store->Ping(), harm == "none") << harm;
        bool registered = false;
        try {
            registered = store->Add(Score(1, 1)).total > 0;
        } catch (const StoreError&) {
        }
        EXPECT_EQ(registered, harm == "none") << harm;
    }
}

TEST(PostgresServer, UnreachableServerIsNamedWithoutThePassword) {
    // The URI, and how the message names the server.
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://ranker:hunter2secret@127.0.0.1:1/scores_db", "\"scores_db\" at 127.0.0.1:1"},
        {"postgres://ranker:hunter2secret@127.0.0.1:1/other?connect_timeout=2", "\"other\" at"},
        {"postgresql://ranker:hunter2secret@[::1/broken", "PostgreSQL"},
    };
    for (const auto& [uri, named] : cases) {
        std::string error = Opening(uri);
        EXPECT_NE(error.find(named), std::string::npos) << error;
        EXPECT_EQ(error.find("hunter2secret"), std::string::npos) << error;
    }
}

TEST(PostgresServer, SessionsClosedByTheServerAreOpenedAgain) {
    std::string uri;
    FindPostgres(uri);
    if (uri.empty()) {
        return;
    }
    Scratch db(uri);
    auto reader = OpenScoreStore(db.address);
    auto writer = OpenScoreStore(db.address);
    writer->Add(Score(1, 5));
    reader->Top(1, 10, "");

    // What a restart of the database server does to every session.
    std::string sessions = db.Query(
        "SELECT string_agg(pid::text, ',') FROM pg_stat_activity"
        " WHERE datname = current_database() AND pid <> pg_backend_pid()");
    ASSERT_NE(sessions, "");
    std::string theirs = " FROM pg_stat_activity WHERE pid IN (" + sessions + ")";
    db.Query("SELECT pg_terminate_backend(pid)" + theirs);
    ASSERT_TRUE(Eventually([&] { return db.Query("SELECT count(*)" + theirs) == "0"; }));

    EXPECT_EQ(writer->Add(Score(1, 3)).total, 2);
    EXPECT_EQ(reader->Top(1, 10, "").size(), 2u);
    EXPECT_TRUE(reader->Ping());
    // The listener listens again: another registration still moves the stamp.
    uint64_t settled = Settled(*reader);
    writer->Add(Score(1, 4));
    EXPECT_TRUE(Eventually([&] { return reader->ChangeStamp() != settled; }));
}

}  // namespace
