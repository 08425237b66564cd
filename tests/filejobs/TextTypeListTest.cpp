// SPDX-License-Identifier: GPL-3.0-or-later
// The text-type list: keys, loading the list file, asking with a preview, recording answers.
#include "ScriptedHost.h"
#include "FileSystem.h"
#include "TestFiles.h"
#include "TextTypeList.h"
#include "SampleText.h"

#include <sys/stat.h>

#include <algorithm>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvane;
using korvane::testing::ScriptedHost;
using korvane::testing::readFile;
using korvane::testing::writeFile;
using korvane::testing::GbZhong;

namespace {

QString entriesOf(const TextTypeList& list)
{
    QStringList entries;
    for (const auto& [key, value] : list.keyedList().entries())
        entries << QString::fromStdString(key + "=" + value);
    return entries.join('|');
}

// The entries of a loaded list file, followed by the built-in ones for the keys it lacks.
QString withBuiltIns(const QString& fileEntries)
{
    QStringList entries = fileEntries.isEmpty() ? QStringList() : fileEntries.split('|');
    for (const char* key : {"ETXT", "EPRG", "EBAS", "EFRM", "ECLS", "EVBP", "ELST", "EHTM"}) {
        const QString prefix = QString::fromLatin1(key) + "=";
        if (std::none_of(entries.begin(), entries.end(), [&](const QString& entry) { return entry.startsWith(prefix); }))
            entries << prefix + "YES";
    }
    return entries.join('|');
}

} // namespace

class TextTypeListTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_case = 0;

    // A fresh folder for one case, holding the list file's path and the files to ask about.
    std::string freshFolder()
    {
        const QString folder = m_dir.filePath(QString::number(++m_case));
        QDir().mkpath(folder);
        return folder.toStdString();
    }

private slots:
    void keyIsEAndTheUpperCasedExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("a.Txt") << "a.Txt" << "ETXT";
        QTest::newRow("b.TXT") << "b.TXT" << "ETXT";
        QTest::newRow("no extension") << "readme" << "E";
        QTest::newRow("last dot counts") << "x.tar.gz" << "EGZ";
        QTest::newRow("non-ASCII kept as it is") << "a.ä" << "Eä";
    }
    void keyIsEAndTheUpperCasedExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(QString::fromStdString(TextTypeList::keyOf(name.toStdString())), key);
    }

    void loadsTheListFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("entries");
        QTest::newRow("lower case line") << QByteArray("txt:yes\r\n") << "ETXT=YES";
        QTest::newRow("blank after the colon") << QByteArray("TXT: YES\r\n") << "ETXT= YES";
        QTest::newRow("no colon") << QByteArray("TXT\r\n") << "ETXT=NO";
        QTest::newRow("second colon") << QByteArray("TXT:YES:X\r\n") << "ETXT=YES:X";
        QTest::newRow("first entry wins") << QByteArray("DOC:NO\r\nDOC:YES\r\n") << "EDOC=NO";
        QTest::newRow("empty line") << QByteArray("\r\n") << "E=NO";
        QTest::newRow("no extension, text") << QByteArray(":YES\nMD:YES") << "E=YES|EMD=YES";
        QTest::newRow("empty file: the built-ins") << QByteArray() << "";
    }
    void loadsTheListFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, entries);
        const std::string list = freshFolder() + "/txtfile.txt";
        writeFile(list, content);
        ScriptedHost host;
        TextTypeList types(host, list);
        types.AddEname();
        QCOMPARE(entriesOf(types), withBuiltIns(entries));
    }

    // A value other than exactly "YES" is not text, and a listed key is never asked about.
    void listedValueIsReturnedWithoutAsking()
    {
        const std::string folder = freshFolder();
        writeFile(folder + "/txtfile.txt", "TXT: YES\r\n");
        writeFile(folder + "/a.txt", "x");
        ScriptedHost host;
        TextTypeList types(host, folder + "/txtfile.txt");
        types.AddEname();
        QCOMPARE(types.EnameExists(File(folder + "/a.txt")), std::string(" YES"));
        QVERIFY(host.messages.empty());
    }

    // Without a list file the eight built-ins are text; the first answer creates the file with
    // that answer alone. The next run loads it and still takes the built-ins as text, unless the
    // file says otherwise.
    void firstAnswerCreatesTheListFile()
    {
        const std::string folder = freshFolder();
        const std::string list = folder + "/txtfile.txt";
        writeFile(folder + "/a.md", "# title");
        writeFile(folder + "/b.md", "more");
        writeFile(folder + "/c.txt", "text");
        ScriptedHost host;
        TextTypeList types(host, list);
        types.AddEname();
        QCOMPARE(entriesOf(types), "ETXT=YES|EPRG=YES|EBAS=YES|EFRM=YES|ECLS=YES|EVBP=YES|ELST=YES|EHTM=YES");
        QCOMPARE(types.EnameExists(File(folder + "/c.txt")), std::string("YES"));
        QVERIFY(!fso::FileExists(list));

        host.typeAnswers["MD"] = Answer::Yes;
        QCOMPARE(types.EnameExists(File(folder + "/a.md")), std::string("YES"));
        QCOMPARE(types.EnameExists(File(folder + "/b.md")), std::string("YES"));
        QCOMPARE(host.messages.size(), std::size_t(1)); // the second .md file is not asked about
        QCOMPARE(host.messages[0].text, std::string("扩展名:MD 是文本文件吗?"));
        QCOMPARE(host.messages[0].defaultButton, Answer::No);
        QCOMPARE(host.messages[0].icon, MessageIcon::None);
        QCOMPARE(readFile(list), QByteArray("MD:YES\r\n"));

        ScriptedHost next;
        TextTypeList reloaded(next, list);
        reloaded.AddEname();
        QCOMPARE(entriesOf(reloaded), withBuiltIns("EMD=YES"));
        QCOMPARE(reloaded.EnameExists(File(folder + "/c.txt")), std::string("YES"));
        QCOMPARE(reloaded.EnameExists(File(folder + "/a.md")), std::string("YES"));
        QVERIFY(next.messages.empty());

        fso::appendLine(list, "TXT:NO");
        TextTypeList refused(next, list);
        refused.AddEname();
        QCOMPARE(refused.EnameExists(File(folder + "/c.txt")), std::string("NO"));
        QVERIFY(next.messages.empty());
    }

    // The preview shows at most 41 lines, each followed by CR LF, decoded from the code page,
    // while the question is asked, and is hidden again afterwards.
    void previewShowsTheFirstLinesDuringTheQuestion()
    {
        const std::string folder = freshFolder();
        QByteArray content;
        for (int i = 1; i <= 100; ++i)
            content += GbZhong + " " + QByteArray::number(i) + "\n";
        writeFile(folder + "/long.gbk", content);
        writeFile(folder + "/readme", "");
        ScriptedHost host;
        host.typeAnswers["GBK"] = Answer::No;
        host.typeAnswers[""] = Answer::No;
        TextTypeList types(host, folder + "/txtfile.txt");
        types.setCodePage(CodePage("GBK"));
        types.AddEname();

        QCOMPARE(types.EnameExists(File(folder + "/long.gbk")), std::string("NO"));
        std::string expected;
        for (int i = 1; i <= 41; ++i)
            expected += "中 " + std::to_string(i) + "\r\n";
        QCOMPARE(host.previews.at(0), expected);
        QVERIFY(!host.previewVisible);

        QCOMPARE(types.EnameExists(File(folder + "/readme")), std::string("NO"));
        QCOMPARE(host.previews.at(1), std::string());
        QCOMPARE(host.messages.at(1).text, std::string("扩展名: 是文本文件吗?"));
        QCOMPARE(readFile(folder + "/txtfile.txt"), QByteArray("GBK:NO\r\n:NO\r\n"));
    }

    void fileThatCannotBeReadIsNotTextAndNotRecorded()
    {
        const std::string folder = freshFolder();
        writeFile(folder + "/gone.xyz", "x");
        const File gone(folder + "/gone.xyz");
        QFile::remove(QString::fromStdString(folder + "/gone.xyz"));
        ScriptedHost host;
        TextTypeList types(host, folder + "/txtfile.txt");
        types.AddEname();
        QCOMPARE(types.EnameExists(gone), std::string("NO"));
        QCOMPARE(host.messageTexts(), std::vector<std::string>{"打开文件gone.xyz出现错误."});
        QCOMPARE(host.messages[0].icon, MessageIcon::Critical);
        QVERIFY(!types.keyedList().item("EXYZ"));
        QVERIFY(!host.previewVisible);
    }

    // A list file that cannot be written (a file stands where its folder should be, or it is a
    // FIFO) does not cost the answer: it holds for the run, and the message names the real path.
    void answerHoldsWhenTheListFileCannotBeWritten_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("folder is a file") << "blocker/txtfile.txt";
        QTest::newRow("list file is a FIFO") << "fifo/txtfile.txt";
    }
    void answerHoldsWhenTheListFileCannotBeWritten()
    {
        QFETCH(QString, list);
        const std::string folder = freshFolder();
        const std::string path = folder + "/" + list.toStdString();
        writeFile(folder + "/blocker", "a file where the list file's folder should be");
        QDir().mkpath(QString::fromStdString(folder + "/fifo"));
        QCOMPARE(::mkfifo((folder + "/fifo/txtfile.txt").c_str(), 0600), 0);
        writeFile(folder + "/a.md", "x");
        ScriptedHost host;
        host.typeAnswers["MD"] = Answer::Yes;
        TextTypeList types(host, path);
        types.AddEname(); // never opens a FIFO, so it cannot hang here
        QCOMPARE(types.EnameExists(File(folder + "/a.md")), std::string("YES"));
        QVERIFY(!host.previewVisible);
        const std::string last = host.messages.back().text;
        QVERIFY2(last.starts_with(path + " 有误: "), last.c_str());
        QCOMPARE(host.messages.back().icon, MessageIcon::Critical);
    }

    // An entry is appended whole or not at all: a write cut short is taken back.
    void appendIsWholeOrNothing()
    {
        const std::string folder = freshFolder();
        const std::string list = folder + "/txtfile.txt";
        writeFile(list, "TXT:YES");
        writeFile(folder + "/a.dat", "x");
        ScriptedHost host;
        host.typeAnswers["DAT"] = Answer::Yes;
        TextTypeList types(host, list);
        types.AddEname();
        {
            testing::FileSizeLimit limit(12); // room for "\r\nDAT:" of "\r\nDAT:YES\r\n"
            QCOMPARE(types.EnameExists(File(folder + "/a.dat")), std::string("YES"));
        }
        QCOMPARE(readFile(list), QByteArray("TXT:YES"));
        QVERIFY(host.messages.back().text.starts_with(list + " 有误"));
    }

    // In a run that cannot ask, a type the built-in list knows is text unless the list file says
    // otherwise; --text and --not-text hold for the run over what the list says. Neither is
    // written to the list file, and nothing creates its folder.
    void unattendedRunsKeepTheBuiltInTypes()
    {
        const std::string folder = freshFolder();
        const std::string list = folder + "/list/txtfile.txt";
        for (const char* name : {"a.txt", "b.htm", "c.xyz", "d.md", "e.doc"})
            writeFile(folder + "/" + name, "x");
        ScriptedHost host;
        host.typeAnswers = {{"XYZ", Answer::Cancel}}; // the built-ins are never asked about
        TextTypeList types(host, list);
        types.AddEname();
        QCOMPARE(types.EnameExists(File(folder + "/a.txt")), std::string("YES")); // built-in, no list file
        QVERIFY(!QFileInfo::exists(QString::fromStdString(folder + "/list")));

        writeFile(list, "HTM:NO\r\nMD:YES\r\nDOC:NO\r\n");
        TextTypeList loaded(host, list);
        loaded.AddEname();
        loaded.setForRun("md", false);
        loaded.setForRun("DOC", true);
        QCOMPARE(loaded.EnameExists(File(folder + "/a.txt")), std::string("YES"));
        QCOMPARE(loaded.EnameExists(File(folder + "/b.htm")), std::string("NO"));
        QCOMPARE(loaded.EnameExists(File(folder + "/c.xyz")), std::string("NO"));
        QCOMPARE(loaded.EnameExists(File(folder + "/d.md")), std::string("NO"));
        QCOMPARE(loaded.EnameExists(File(folder + "/e.doc")), std::string("YES"));
        QCOMPARE(readFile(list), QByteArray("HTM:NO\r\nMD:YES\r\nDOC:NO\r\n"));
    }

    // Beside the program only when a list is already there or it runs from its build folder;
    // an installed program keeps it in the user's configuration folder.
    void listFileLocation_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("beside");
        QTest::newRow("build folder") << "{root}/build/bin" << true;
        QTest::newRow("a list already there") << "{root}/unpacked" << true;
        QTest::newRow("plain folder") << "{root}/plain" << false;
        QTest::newRow("installed under /usr") << "/usr/bin" << false;
        QTest::newRow("installed under /usr/local") << "/usr/local/bin" << false;
        QTest::newRow("installed under /opt") << "/opt/korvane/bin" << false;
    }
    void listFileLocation()
    {
        QFETCH(QString, program);
        QFETCH(bool, beside);
        const std::string root = freshFolder();
        writeFile(root + "/build/CMakeCache.txt", "");
        QDir().mkpath(QString::fromStdString(root + "/build/bin"));
        writeFile(root + "/unpacked/txtfile.txt", "TXT:YES\r\n");
        QDir().mkpath(QString::fromStdString(root + "/plain"));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "/config"));
        const std::string folder = program.replace("{root}", QString::fromStdString(root)).toStdString();
        QCOMPARE(QString::fromStdString(listFilePathFor(folder)),
                 QString::fromStdString(beside ? folder + "/txtfile.txt" : root + "/config/Korvane/Korvane/txtfile.txt"));
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Appending to a list file whose last line has no line end starts a new line; an extension
    // that would read back as another entry stays in the list but not in the file; a question
    // nobody could answer is not text for this run and is not written.
    void recordsOnlyWhatReadsBackTheSame()
    {
        const std::string folder = freshFolder();
        const std::string list = folder + "/txtfile.txt";
        writeFile(list, "TXT:YES");
        writeFile(folder + "/a.md", "x");
        writeFile(folder + "/b.x:y", "x");
        writeFile(folder + "/c.bin", "x");
        writeFile(folder + "/d.bin", "x");
        ScriptedHost host;
        host.typeAnswers = {{"MD", Answer::Yes}, {"X:Y", Answer::Yes}, {"BIN", Answer::Cancel}};
        TextTypeList types(host, list);
        types.AddEname();
        QCOMPARE(types.EnameExists(File(folder + "/a.md")), std::string("YES"));
        QCOMPARE(types.EnameExists(File(folder + "/b.x:y")), std::string("YES"));
        QCOMPARE(types.EnameExists(File(folder + "/c.bin")), std::string("NO"));
        QCOMPARE(types.EnameExists(File(folder + "/d.bin")), std::string("NO"));
        QCOMPARE(host.messages.size(), std::size_t(3));
        QCOMPARE(readFile(list), QByteArray("TXT:YES\r\nMD:YES\r\n"));
    }

    void listFileLivesBesideAWritableExecutable()
    {
        QCOMPARE(QString::fromStdString(defaultListFilePath()),
                 QCoreApplication::applicationDirPath() + "/txtfile.txt");
    }
};

QTEST_GUILESS_MAIN(TextTypeListTest)
#include "TextTypeListTest.moc"
