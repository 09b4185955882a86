// The score store against both databases: SQLite on a scratch file always,
// PostgreSQL on a scratch database of the server ZANKORUC_TEST_POSTGRES_URI
// (or the file ZANKORUC_TEST_POSTGRES_URI_FILE) names, skipped without one.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/ScoreStore.h"

namespace {

namespace fs = std::filesystem;
using server::NewScore;
using server::ScoreStore;
using server::Standing;
using server::StoredScore;
using server::StoreError;

NewScore Score(int level, int hits, const std::string& name = "", const std::string& area = "") {
    NewScore score;
    score.level = level;
    score.hits = hits;
    score.name = name;
    score.area = area;
    score.mode = "0";
    score.createdAt = 1700000000;
    return score;
}

// The message of the StoreError opening `address` throws, or "" when it opens.
std::string OpenError(const std::string& address) {
    try {
        server::OpenScoreStore(address);
    } catch (const StoreError& error) {
        return error.what();
    }
    return "";
}

bool Eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "zk-store-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : "";
        EXPECT_FALSE(path.empty());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// A database for one test, reachable directly as well to damage or age it.
class ScratchDatabase {
  public:
    virtual ~ScratchDatabase() = default;
    // What OpenScoreStore is given.
    virtual std::string Address() const = 0;
    // How messages name it.
    virtual std::string Name() const = 0;
    // Runs one statement; the first column of the first row, or "".
    virtual std::string Query(const std::string& sql) = 0;
    // Changes whenever the schema changes.
    virtual std::string SchemaFingerprint() = 0;
    // Makes the database refuse to store a score of this name.
    virtual void Refuse(const std::string& name) = 0;
};

class SqliteScratch : public ScratchDatabase {
  public:
    std::string Address() const override { return "sqlite:" + File().string(); }
    std::string Name() const override { return File().string(); }
    fs::path File() const { return m_folder.path / "ranking.sqlite3"; }

    std::string Query(const std::string& sql) override {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            int rc = sqlite3_step(statement);
            EXPECT_TRUE(rc == SQLITE_ROW || rc == SQLITE_DONE) << sqlite3_errmsg(db);
            if (rc == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
                value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            }
        } else {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    std::string SchemaFingerprint() override {
        return Query("PRAGMA schema_version") + "/" + Query("SELECT count(*) FROM ranking_schema");
    }
    void Refuse(const std::string& name) override {
        Query("CREATE TRIGGER refuse BEFORE INSERT ON scores WHEN NEW.name = '" + name +
              "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

  private:
    TempFolder m_folder;
};

// The PostgreSQL server to test against. Without one the test is skipped;
// when one was promised (the URI file) and is missing, it fails. `uri` stays
// empty then.
void FindPostgres(std::string& uri) {
    const char* direct = std::getenv("ZANKORUC_TEST_POSTGRES_URI");
    if (direct && *direct) {
        uri = direct;
        return;
    }
    const char* file = std::getenv("ZANKORUC_TEST_POSTGRES_URI_FILE");
    if (!file || !*file) {
        GTEST_SKIP() << "no PostgreSQL server: set ZANKORUC_TEST_POSTGRES_URI";
    }
    std::ifstream in(file);
    std::getline(in, uri);
    if (uri.empty()) {
        FAIL() << file << " holds no URI: did tools/pg-throwaway.sh start the cluster?";
    }
}

// `uri` with its database replaced by `database`.
std::string WithDatabase(const std::string& uri, const std::string& database) {
    size_t authority = uri.find("://") + 3;
    size_t slash = uri.find('/', authority);
    size_t query = uri.find('?', authority);
    if (slash == std::string::npos || slash > query) {
        slash = query == std::string::npos ? uri.size() : query;
        return uri.substr(0, slash) + "/" + database + uri.substr(slash);
    }
    size_t end = query == std::string::npos ? uri.size() : query;
    return uri.substr(0, slash + 1) + database + uri.substr(end);
}

std::string PgQuery(const std::string& uri, const std::string& sql) {
    PGconn* conn = PQconnectdb(uri.c_str());
    std::string value;
    if (PQstatus(conn) != CONNECTION_OK) {
        ADD_FAILURE() << PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, sql.c_str());
        ExecStatusType status = PQresultStatus(result);
        EXPECT_TRUE(status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
            << sql << ": " << PQresultErrorMessage(result);
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
            value = PQgetvalue(result, 0, 0);
        }
        PQclear(result);
    }
    PQfinish(conn);
    return value;
}

// A fresh database on the server for each test: tests run in parallel
// processes, and each has its own scores and its own notification channel.
class PostgresScratch : public ScratchDatabase {
  public:
    explicit PostgresScratch(const std::string& serverUri) : m_serverUri(serverUri) {
        static int made = 0;
        m_database = "zk_store_" + std::to_string(getpid()) + "_" + std::to_string(++made);
        PgQuery(m_serverUri, "DROP DATABASE IF EXISTS " + m_database);
        PgQuery(m_serverUri, "CREATE DATABASE " + m_database);
    }
    ~PostgresScratch() override {
        PgQuery(m_serverUri, "DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
    }
    std::string Address() const override { return WithDatabase(m_serverUri, m_database); }
    std::string Name() const override { return m_database; }
    std::string Query(const std::string& sql) override { return PgQuery(Address(), sql); }
    std::string SchemaFingerprint() override {
        return Query(
                   "SELECT string_agg(relname || '=' || oid, ',' ORDER BY relname) FROM pg_class"
                   " WHERE relnamespace = current_schema()::regnamespace") +
               "/" + Query("SELECT count(*) FROM ranking_schema");
    }
    void Refuse(const std::string& name) override {
        Query("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.name = '" + name +
              "' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
        Query(
            "CREATE TRIGGER refuse BEFORE INSERT ON scores FOR EACH ROW EXECUTE FUNCTION refuse()");
    }

  private:
    std::string m_serverUri;
    std::string m_database;
};

// ---- Behaviours both databases share -------------------------------------

class StoreTest : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "sqlite") {
            m_db = std::make_unique<SqliteScratch>();
            return;
        }
        std::string uri;
        FindPostgres(uri);
        if (!uri.empty()) {
            m_db = std::make_unique<PostgresScratch>(uri);
        }
    }

    std::unique_ptr<ScoreStore> Open() { return server::OpenScoreStore(m_db->Address()); }

    std::unique_ptr<ScratchDatabase> m_db;
};

TEST_P(StoreTest, EachRegistrationStandsAmongItsLevelTiesSharingARank) {
    struct Step {
        int level, hits;
        int64_t rank, total;
    };
    const Step steps[] = {
        {1, 3, 1, 1},   // the first entry
        {1, 5, 2, 2},   // behind it
        {1, 5, 2, 3},   // equal hits share the rank
        {1, 9, 4, 4},   // 1, 2, 2, 4
        {2, 9, 1, 1},   // another level counts apart
        {1, 5, 2, 5},   // a third tie
        {1, 0, 1, 6},   // a better score goes first
        {2, 0, 1, 2},   // level 2 has its own first
        {1, 99, 7, 7},  // the worst is last
        {3, 50, 1, 1},  // and level 3 too
        {2, 9, 2, 3},   // ties with the earlier 9 of level 2, not of level 1
    };
    auto store = Open();
    for (const Step& step : steps) {
        Standing standing = store->Add(Score(step.level, step.hits));
        EXPECT_EQ(standing.rank, step.rank) << "level " << step.level << " hits " << step.hits;
        EXPECT_EQ(standing.total, step.total) << "level " << step.level << " hits " << step.hits;
    }
}

TEST_P(StoreTest, TopListsFewestHitsThenEarliestEntry) {
    auto store = Open();
    const NewScore added[] = {
        Score(1, 4, "a", "Tokyo"), Score(1, 2, "b", "Osaka"), Score(1, 4, "c", "Tokyo"),
        Score(1, 2, "d", "Tokyo"), Score(2, 1, "e", "Osaka"), Score(1, 7, "f", ""),
    };
    for (const NewScore& score : added) {
        store->Add(score);
    }
    struct Case {
        int level, limit;
        std::string area, names;
    };
    const Case cases[] = {
        {1, 10, "", "bdacf"}, {1, 3, "", "bda"}, {1, 10, "Tokyo", "dac"},
        {1, 1, "Osaka", "b"}, {2, 10, "", "e"},  {2, 10, "Tokyo", ""},
        {3, 10, "", ""},      {1, 0, "", ""},    {1, 10, "tokyo", ""},
    };
    for (const Case& c : cases) {
        std::string names;
        for (const StoredScore& score : store->Top(c.level, c.limit, c.area)) {
            names += score.name;
        }
        EXPECT_EQ(names, c.names) << "level " << c.level << " limit " << c.limit << " area '"
                                  << c.area << "'";
    }
}

TEST_P(StoreTest, TextComesBackByteForByte) {
    const std::string names[] = {
        "O'Brien",
        "\"quoted\"",
        "'); DROP TABLE scores; --",
        "剣士の名前",
        "Émilie 🗡",
        "back\\slash",
        "$1 ?1 :a @b %s",
        "",
        "  spaced out ",
    };
    auto store = Open();
    int64_t createdAt = 4102444800;  // past 2038: needs more than 32 bits
    for (const std::string& name : names) {
        NewScore score = Score(2, 10, name, name + " area");
        score.mode = name + " mode";
        score.createdAt = createdAt++;
        store->Add(score);
    }
    std::vector<StoredScore> top = store->Top(2, 100, "");
    ASSERT_EQ(top.size(), std::size(names));
    for (size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(top[i].name, names[i]);
        EXPECT_EQ(top[i].area, names[i] + " area");
        EXPECT_EQ(top[i].mode, names[i] + " mode");
        EXPECT_EQ(top[i].createdAt, 4102444800 + static_cast<int64_t>(i));
        EXPECT_EQ(top[i].level, 2);
        EXPECT_EQ(top[i].hits, 10);
        if (i > 0) {
            EXPECT_GT(top[i].id, top[i - 1].id);
        }
    }
    // The area filter compares the same bytes.
    ASSERT_EQ(store->Top(2, 10, names[3] + " area").size(), 1u);
}

TEST_P(StoreTest, RefusedRegistrationLeavesNothingBehind) {
    auto store = Open();
    store->Add(Score(1, 5, "first"));
    m_db->Refuse("refused");
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            store->Add(Score(1, 3, "refused"));
            ADD_FAILURE() << "the database took the refused score";
        } catch (const StoreError& error) {
            EXPECT_NE(std::string(error.what()).find(m_db->Name()), std::string::npos)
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

    // Settled again: no registration, no change.
    uint64_t settled = reader->ChangeStamp();
    EXPECT_TRUE(Eventually([&] {
        uint64_t now = reader->ChangeStamp();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        bool same = now == reader->ChangeStamp();
        settled = now;
        return same;
    }));
    // Its own registration shows at once, for the page asked right after it.
    reader->Add(Score(1, 4));
    EXPECT_NE(reader->ChangeStamp(), settled);
}

TEST_P(StoreTest, ReopeningKeepsScoresCountsAndSchema) {
    std::string fingerprint;
    {
        auto store = Open();
        store->Add(Score(1, 5, "a"));
        store->Add(Score(1, 2, "b"));
        store->Add(Score(3, 7, "c"));
        fingerprint = m_db->SchemaFingerprint();
    }
    auto store = Open();
    EXPECT_EQ(m_db->SchemaFingerprint(), fingerprint) << "the schema was built again";
    ASSERT_EQ(store->Top(1, 10, "").size(), 2u);
    EXPECT_EQ(store->Top(1, 10, "")[0].name, "b");
    Standing standing = store->Add(Score(1, 3));
    EXPECT_EQ(standing.rank, 2);
    EXPECT_EQ(standing.total, 3);
}

TEST_P(StoreTest, SchemaOfANewerServerIsRefused) {
    Open()->Add(Score(1, 1, "kept"));
    m_db->Query("UPDATE ranking_schema SET version = version + 1");
    std::string error = OpenError(m_db->Address());
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    EXPECT_NE(error.find(m_db->Name()), std::string::npos) << error;
    EXPECT_EQ(m_db->Query("SELECT name FROM scores"), "kept");
}

TEST_P(StoreTest, ParallelRegistrationsEachCountAllBefore) {
    auto store = Open();
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    std::vector<int64_t> totals[kThreads];
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                try {
                    totals[t].push_back(store->Add(Score(2, 1 + (t * kEach + i) % 9)).total);
                } catch (const StoreError&) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    std::vector<int64_t> all;
    for (const auto& some : totals) {
        all.insert(all.end(), some.begin(), some.end());
    }
    std::sort(all.begin(), all.end());
    std::vector<int64_t> expected(kThreads * kEach);
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i] = static_cast<int64_t>(i) + 1;
    }
    EXPECT_EQ(all, expected) << "two registrations saw the same number of entries";
    EXPECT_EQ(store->Top(2, 1000, "").size(), expected.size());
    // The per-hits counts lost nothing either.
    Standing worst = store->Add(Score(2, 10));
    EXPECT_EQ(worst.rank, kThreads * kEach + 1);
    EXPECT_EQ(worst.total, kThreads * kEach + 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, StoreTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

// ---- SQLite files --------------------------------------------------------

// Runs `body` in a child process as a user who cannot write root's files
// (root writes anything); its exit code.
int AsOtherUser(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(90);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(SqliteFile, DamagedOrForeignFilesAreRefusedAndLeftAlone) {
    std::string noise(4096, '\0');
    std::mt19937 random(7);
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    std::string header("SQLite format 3\0", 16);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"random bytes", [&](const fs::path& file) { WriteBytes(file, noise); }},
        {"a text file", [](const fs::path& file) { WriteBytes(file, "name,hits\nAki,3\n"); }},
        {"a cut-off header", [](const fs::path& file) { WriteBytes(file, "SQLite for"); }},
        {"a header over noise", [&](const fs::path& file) { WriteBytes(file, header + noise); }},
        {"another program's database",
         [](const fs::path& file) {
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('x');",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        fs::path file = folder.path / "ranking.sqlite3";
        c.make(file);
        std::string bytes = ReadBytes(file);
        std::string error = OpenError(file.string());
        EXPECT_NE(error.find(file.string() + " is not a ranking database"), std::string::npos)
            << c.what << ": " << error;
        EXPECT_EQ(ReadBytes(file), bytes) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1)
            << c.what << ": files were made beside it";
    }
}

TEST(SqliteFile, UnwritableFilesAreRefusedAndLeftAlone) {
    struct Case {
        const char* what;
        mode_t fileMode;
        mode_t folderMode;
        const char* says;
    };
    const Case cases[] = {
        {"read-only file", 0444, 0755, "cannot be written"},
        {"read-only folder", 0666, 0555, ""},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        fs::path file = folder.path / "ranking.sqlite3";
        server::OpenScoreStore(file.string())->Add(Score(1, 1));
        std::string bytes = ReadBytes(file);
        chmod(file.c_str(), c.fileMode);
        chmod(folder.path.c_str(), c.folderMode);
        int code = AsOtherUser([&] {
            std::string error = OpenError(file.string());
            if (error.empty()) {
                return 1;
            }
            return error.find(file.string()) != std::string::npos &&
                           error.find(c.says) != std::string::npos
                       ? 0
                       : 2;
        });
        chmod(folder.path.c_str(), 0700);
        EXPECT_EQ(code, 0) << c.what << ": 1 opened, 2 a message without the file or cause";
        EXPECT_EQ(ReadBytes(file), bytes) << c.what;
    }
}

TEST(SqliteFile, MissingFileAndFoldersAreCreated) {
    TempFolder folder;
    fs::path file = folder.path / "var" / "zankoruc" / "ranking.sqlite3";
    server::OpenScoreStore(file.string())->Add(Score(1, 1, "first"));
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(server::OpenScoreStore("sqlite:" + file.string())->Top(1, 5, "").at(0).name, "first");
    EXPECT_NE(OpenError("sqlite:"), "");
}

TEST(SqliteFile, KilledServerLosesNoRegistration) {
    TempFolder folder;
    fs::path file = folder.path / "ranking.sqlite3";
    pid_t child = fork();
    if (child == 0) {
        auto store = server::OpenScoreStore(file.string());
        store->Add(Score(3, 8, "survivor"));
        _exit(0);  // no destructor, no close: as if killed
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto store = server::OpenScoreStore(file.string());
    ASSERT_EQ(store->Top(3, 5, "").size(), 1u);
    EXPECT_EQ(store->Top(3, 5, "")[0].name, "survivor");
}

// ---- PostgreSQL servers --------------------------------------------------

TEST(PostgresServer, UnreachableServerIsNamedWithoutThePassword) {
    struct Case {
        const char* uri;
        std::vector<const char*> named;
    };
    const Case cases[] = {
        {"postgresql://ranker:hunter2secret@127.0.0.1:1/scores_db", {"127.0.0.1", "scores_db"}},
        {"postgres://ranker:hunter2secret@127.0.0.1:1/other?connect_timeout=2",
         {"127.0.0.1:1", "other"}},
        {"postgresql://ranker:hunter2secret@[::1/broken", {"PostgreSQL"}},
    };
    for (const Case& c : cases) {
        std::string error = OpenError(c.uri);
        EXPECT_NE(error, "") << c.uri;
        for (const char* name : c.named) {
            EXPECT_NE(error.find(name), std::string::npos) << error;
        }
        EXPECT_EQ(error.find("hunter2secret"), std::string::npos) << error;
    }
}

TEST(PostgresServer, SessionsClosedByTheServerAreOpenedAgain) {
    std::string uri;
    FindPostgres(uri);
    if (uri.empty()) {
        return;
    }
    PostgresScratch db(uri);
    auto reader = server::OpenScoreStore(db.Address());
    auto writer = server::OpenScoreStore(db.Address());
    writer->Add(Score(1, 5));
    reader->Top(1, 10, "");

    // What a restart of the database server does to every session.
    std::string sessions = db.Query(
        "SELECT string_agg(pid::text, ',') FROM pg_stat_activity"
        " WHERE datname = current_database() AND pid <> pg_backend_pid()");
    ASSERT_NE(sessions, "");
    db.Query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid IN (" + sessions +
             ")");
    ASSERT_TRUE(Eventually([&] {
        return db.Query("SELECT count(*) FROM pg_stat_activity WHERE pid IN (" + sessions + ")") ==
               "0";
    }));

    EXPECT_EQ(writer->Add(Score(1, 3)).total, 2);
    EXPECT_EQ(reader->Top(1, 10, "").size(), 2u);
    EXPECT_TRUE(reader->Ping());

    // The listener comes back: once the stamp holds still again, another
    // registration still moves it.
    uint64_t settled = 0;
    ASSERT_TRUE(Eventually([&] {
        settled = reader->ChangeStamp();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return reader->ChangeStamp() == settled;
    })) << "the listener never listened again";
    writer->Add(Score(1, 4));
    EXPECT_TRUE(Eventually([&] { return reader->ChangeStamp() != settled; }));
}

}  // namespace
