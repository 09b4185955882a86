// zankoruc-ranking: the ranking server the game registers its scores with,
// and the ranking page for browsers.
#include <glib.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "server/HttpFront.h"
#include "server/ListenSocket.h"
#include "server/RankingSite.h"
#include "server/RequestLog.h"
#include "server/ScoreStore.h"

namespace {

const char kProgram[] = "zankoruc-ranking";
// How long a stop waits for the requests in flight; systemd waits 90 s.
constexpr std::chrono::seconds kDrainLimit(10);
// A higher limit would let one address's timestamps take much memory.
constexpr int kMostPerMinute = 10000;

// Every connection is a descriptor: the soft limit (often 1,024) goes up
// to the hard one, or the server would refuse connections long before its
// own limit.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The password of a database URI ("scheme://user:PASSWORD@host/..."), if any.
std::string PasswordOf(const std::string& uri) {
    size_t scheme = uri.find("://");
    size_t at = uri.find('@');
    if (scheme == std::string::npos || at == std::string::npos || at < scheme) {
        return std::string();
    }
    size_t colon = uri.find(':', scheme + 3);
    return colon < at ? uri.substr(colon + 1, at - colon - 1) : std::string();
}

// `text` with the database's password written as "***": messages go to logs.
std::string WithoutPassword(std::string text, const std::string& password) {
    if (password.empty()) {
        return text;
    }
    for (size_t at; (at = text.find(password)) != std::string::npos;) {
        text.replace(at, password.size(), "***");
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // The environment's language and character set for GLib's --help and
    // messages; numbers, in the log and the pages, keep the C way.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    gchar* listen = nullptr;
    gchar* database = nullptr;
    gint maxPerMinute = 30;
    gboolean version = FALSE;
    GOptionEntry entries[] = {
        {"listen", 0, 0, G_OPTION_ARG_STRING, &listen,
         "Address to listen on (default 127.0.0.1:8080; [IPV6]:PORT; port 0 takes a free port)",
         "HOST:PORT"},
        {"database", 0, 0, G_OPTION_ARG_STRING, &database,
         "sqlite:PATH or postgresql://... (default: sqlite:$XDG_DATA_HOME/zankoruc/"
         "ranking.sqlite3)",
         "DATABASE"},
        {"max-per-minute", 0, 0, G_OPTION_ARG_INT, &maxPerMinute,
         "Scores one address may register in a minute, 0 for no limit (default 30)", "N"},
        {"version", 0, 0, G_OPTION_ARG_NONE, &version, "Print the version and exit", nullptr},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
    GOptionContext* context = g_option_context_new("- the ZankoruC ranking server");
    g_option_context_add_main_entries(context, entries, nullptr);
    GError* error = nullptr;
    bool parsed = g_option_context_parse(context, &argc, &argv, &error);
    g_option_context_free(context);
    if (!parsed) {
        std::fprintf(stderr, "%s: %s (see --help)\n", kProgram, error->message);
        g_error_free(error);
        return 2;
    }
    if (version) {
        std::printf("%s %s\n", kProgram, ZANKORUC_VERSION);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "%s: unexpected argument \"%s\" (see --help)\n", kProgram, argv[1]);
        return 2;
    }
    if (maxPerMinute < 0 || maxPerMinute > kMostPerMinute) {
        std::fprintf(stderr, "%s: --max-per-minute takes 0 to %d\n", kProgram, kMostPerMinute);
        return 2;
    }
    std::string listenAddress = listen != nullptr ? listen : "127.0.0.1:8080";
    g_free(listen);

    // SIGTERM, SIGINT and SIGHUP (a closed terminal, or a host's reload) are
    // taken by sigwait below and end the server gracefully: blocked before
    // any thread starts, so every thread inherits the mask and none is
    // interrupted. A client that hangs up must not kill the server.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();

    std::unique_ptr<server::ScoreStore> store;
    std::string databaseSpec;
    try {
        databaseSpec = database != nullptr ? database : "sqlite:" + server::DefaultDatabasePath();
        store = server::OpenScoreStore(databaseSpec);
    } catch (const std::exception& failure) {
        std::string password = PasswordOf(databaseSpec);
        std::fprintf(
            stderr, "%s: cannot open the database %s: %s\n", kProgram,
            WithoutPassword(databaseSpec.empty() ? "(default)" : databaseSpec, password).c_str(),
            WithoutPassword(failure.what(), password).c_str());
        return 1;
    }
    g_free(database);

    int listenFd;
    try {
        listenFd = server::OpenListenSocket(listenAddress);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", kProgram, failure.what());
        return 1;
    }
    std::string listening = server::ListeningAddress(listenFd);

    server::RequestLog log(2);
    server::RankingSite site(*store, maxPerMinute);
    server::HttpFront front(site, log);
    try {
        front.Start(listenFd);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", kProgram, failure.what());
        return 1;
    }
    // Tests and scripts read the port from this line when they asked for port 0.
    std::printf("listening on %s\n", listening.c_str());
    std::fflush(stdout);

    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    const char* name = signalNumber == SIGINT   ? "SIGINT"
                       : signalNumber == SIGHUP ? "SIGHUP"
                                                : "SIGTERM";
    log.Write(std::string("Stopping on ") + name + ": finishing the requests in flight.");
    front.Stop(kDrainLimit);
    store.reset();
    return 0;
}
