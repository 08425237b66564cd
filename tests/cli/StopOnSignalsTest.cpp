// SPDX-License-Identifier: GPL-3.0-or-later
// The console's stop signals in this process: a caught signal asks the host's job to stop and
// is told, a question at the terminal is not restarted, the signals of the other set are left
// alone, and the handlers found before are put back, whatever they were.
#include "ScriptedHost.h"
#include "StopOnSignals.h"

#include <QtTest>

#include <csignal>

using korvane::cli::StopOnSignals;
using korvane::testing::ScriptedHost;

namespace {

volatile std::sig_atomic_t g_ownHandlerCalls = 0;
extern "C" void ownHandler(int) { g_ownHandlerCalls = g_ownHandlerCalls + 1; }

struct sigaction actionOf(int signal)
{
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action;
}

void install(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

class StopOnSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void stopsOnItsSignalsAndPutsBackWhatWasThere_data()
    {
        QTest::addColumn<bool>("fileJobs");
        QTest::addColumn<QList<int>>("taken");
        QTest::addColumn<QList<int>>("leftAlone");
        QTest::newRow("the file jobs' set") << true << QList<int>{SIGINT, SIGTERM, SIGHUP} << QList<int>{};
        QTest::newRow("the database command's set") << false << QList<int>{SIGINT, SIGTERM} << QList<int>{SIGHUP};
    }

    void stopsOnItsSignalsAndPutsBackWhatWasThere()
    {
        QFETCH(bool, fileJobs);
        QFETCH(QList<int>, taken);
        QFETCH(QList<int>, leftAlone);
        // Handlers that differ from the default, so that putting the default back is caught.
        install(SIGINT, SIG_IGN);
        install(SIGTERM, ownHandler);
        install(SIGHUP, SIG_IGN);
        const QList<int> all{SIGINT, SIGTERM, SIGHUP};
        std::map<int, void (*)(int)> before;
        for (const int signal : all)
            before[signal] = actionOf(signal).sa_handler;

        ScriptedHost host;
        {
            const auto stop = fileJobs ? std::make_unique<StopOnSignals>(host)
                                       : std::make_unique<StopOnSignals>(host, std::initializer_list<int>{SIGINT, SIGTERM});
            QCOMPARE(stop->signal(), 0);
            for (const int signal : taken) {
                const struct sigaction installed = actionOf(signal);
                QVERIFY(installed.sa_handler != before[signal]);
                QCOMPARE(installed.sa_flags & SA_RESTART, 0);
                host.clearStopRequest();
                ::raise(signal);
                QVERIFY(host.stopRequested());
                QCOMPARE(stop->signal(), signal);
            }
            for (const int signal : leftAlone) {
                QVERIFY(actionOf(signal).sa_handler == before[signal]);
                host.clearStopRequest();
                ::raise(signal); // ignored, as before
                QVERIFY(!host.stopRequested());
            }
        }
        QCOMPARE(int(g_ownHandlerCalls), 0);
        for (const int signal : all)
            QVERIFY(actionOf(signal).sa_handler == before[signal]);
        ::raise(SIGTERM); // the test's own handler again
        QCOMPARE(int(g_ownHandlerCalls), 1);
        g_ownHandlerCalls = 0;
        for (const int signal : all)
            install(signal, SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(StopOnSignalsTest)
#include "StopOnSignalsTest.moc"
