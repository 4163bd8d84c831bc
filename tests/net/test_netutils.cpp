#include <time.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

#include "net/commandline.h"
#include "net/daynumbers.h"
#include "net/files.h"
#include "net/httpdates.h"
#include "net/progress.h"
#include "net/urls.h"
#include "net/versions.h"

using namespace kestrel;

class TestNetUtils : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A zone with summer time, whose 1899 offset is a plain hour.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void crackURL_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("parts");  // scheme, host, user, password, path, extra
        QTest::addColumn<int>("port");
        const auto row = [](const char* name, const QString& url, const QStringList& parts,
                            int port) { QTest::newRow(name) << url << true << parts << port; };
        row("no scheme", "www.example.com/rates/index.aspx",
            {"http", "www.example.com", "", "", "/rates/index.aspx", ""}, 80);
        row("https default", "https://example.com", {"https", "example.com", "", "", "", ""}, 443);
        row("ftp everything", "ftp://an%20na:p%40ss@files.example.com:2121/pub/a%20b.zip?x=1#top",
            {"ftp", "files.example.com", "an na", "p@ss", "/pub/a b.zip", "?x=1#top"}, 2121);
        row("query without path", "http://127.0.0.1:8936?status=500",
            {"http", "127.0.0.1", "", "", "", "?status=500"}, 8936);
        row("utf-8 escapes", "http://h/q?set=%E6%AC%A7%E5%85%83:1.17",
            {"http", "h", "", "", "/q", "?set=欧元:1.17"}, 80);
        row("ipv6", "http://[::1]:8080/x", {"http", "::1", "", "", "/x", ""}, 8080);
        row("gopher", "GOPHER://g.example/", {"GOPHER", "g.example", "", "", "/", ""}, 70);
        row("empty port", "http://h:/x", {"http", "h", "", "", "/x", ""}, 80);
        row("file", "file:///tmp/a%20b.html", {"file", "", "", "", "/tmp/a b.html", ""}, 0);
        row("longest path", "http://h/" + QString(2047, 'p'),
            {"http", "h", "", "", "/" + QString(2047, 'p'), ""}, 80);
        const auto bad = [](const char* name, const QString& url) {
            QTest::newRow(name) << url << false << QStringList() << 0;
        };
        bad("port too big", "http://h:65536/");
        bad("port not a number", "http://h:8o/");
        bad("no host", "http:///path");
        bad("bad scheme", "1http://h/");
        bad("host too long", "http://" + QString(257, 'h') + "/");
        bad("path too long", "http://h/" + QString(2048, 'p'));
        bad("extra too long", "http://h/?" + QString(2048, 'q'));
        bad("password too long", "http://u:" + QString(129, 'p') + "@h/");
        bad("unclosed ipv6", "http://[::1/x");
    }
    void crackURL() {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        QFETCH(QStringList, parts);
        QFETCH(int, port);
        URLComponents c;
        c.Host = QStringLiteral("untouched");
        QCOMPARE(CrackURL(url, c), ok);
        QCOMPARE(HostFromURL(url), ok ? parts.at(1) : QString());
        if (!ok) {
            QCOMPARE(c.Host, QStringLiteral("untouched"));
            return;
        }
        QCOMPARE((QStringList{c.Scheme, c.Host, c.UserName, c.Password, c.Path, c.Extra}), parts);
        QCOMPARE(int(c.Port), port);
    }

    void fileNameFromURL_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("file") << "http://h/dir/kestrel-0.91.zip"
                              << "kestrel-0.91.zip";
        QTest::newRow("folder") << "http://h/dir/"
                                << "";
        QTest::newRow("host only") << "http://www.example.com"
                                   << "www.example.com";
        QTest::newRow("query stays") << "http://h/get.aspx?f=a"
                                     << "get.aspx?f=a";
        QTest::newRow("backslashes") << "C:\\dl\\setup.exe"
                                     << "setup.exe";
        QTest::newRow("no delimiter") << "setup.exe"
                                      << "setup.exe";
    }
    void fileNameFromURL() {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(FileNameFromURL(url), name);
    }

    void compareVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("missing parts are 0") << "0.90"
                                             << "0.90.0.0" << 0;
        QTest::newRow("later minor") << "0.91"
                                     << "0.90" << 1;
        QTest::newRow("numbers, not text") << "0.9.1"
                                           << "0.10" << -1;
        QTest::newRow("major decides") << "2.0"
                                       << "10.0" << -1;
        QTest::newRow("fifth part ignored") << "1.2.3.4.9"
                                            << "1.2.3.4.1" << 0;
        QTest::newRow("text part") << "1.2a"
                                   << "1.2b" << int('a' - 'b');
        QTest::newRow("text against shorter") << "1.2a"
                                              << "1.2" << int('a');
        QTest::newRow("empty text") << ""
                                    << "0" << -int('0');
        // 0xC3 - '1' = 146 would wrap to a negative byte; the sign must hold.
        QTest::newRow("high byte saturates") << "1.é"
                                             << "1.1" << 127;
        QTest::newRow("high byte below") << "1.1"
                                         << "1.é" << -128;
    }
    void compareVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(int(CompareVersions(a, b)), result);
    }

    void parseHTTPDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("local");
        const QDateTime nov6(QDate(1994, 11, 6), QTime(9, 49, 37));  // GMT + 1 in winter
        const QDateTime unreadable(QDate(1899, 12, 30), QTime(1, 0));
        QTest::newRow("rfc 1123") << "Sun, 06 Nov 1994 08:49:37 GMT" << nov6;
        QTest::newRow("rfc 850") << "Sunday, 06-Nov-94 08:49:37 GMT" << nov6;
        QTest::newRow("asctime") << "Sun Nov  6 08:49:37 1994" << nov6;
        QTest::newRow("lower case, blanks") << "  sun, 06 nov 1994 08:49:37 gmt " << nov6;
        QTest::newRow("plus 0800") << "Sun, 06 Nov 1994 08:49:37 +0800" << nov6.addSecs(-8 * 3600);
        QTest::newRow("minus 0530")
            << "Sun, 06 Nov 1994 08:49:37 -0530" << nov6.addSecs(5 * 3600 + 30 * 60);
        QTest::newRow("summer time of the date")
            << "Wed, 06 Jul 1994 08:49:37 GMT" << QDateTime(QDate(1994, 7, 6), QTime(10, 49, 37));
        QTest::newRow("year 79") << "Mon, 02-Jan-79 12:00:00 GMT"
                                 << QDateTime(QDate(2079, 1, 2), QTime(13, 0));
        QTest::newRow("year 80") << "Wed, 02-Jan-80 12:00:00 GMT"
                                 << QDateTime(QDate(1980, 1, 2), QTime(13, 0));
        QTest::newRow("no time") << "06 Nov 1994" << QDateTime(QDate(1994, 11, 6), QTime(1, 0));
        QTest::newRow("dashes, no blank")
            << "06-Nov-1994" << QDateTime(QDate(1994, 11, 6), QTime(1, 0));
        QTest::newRow("unknown month") << "Sun, 06 Foo 1994 08:49:37 GMT" << unreadable;
        QTest::newRow("hour 25") << "Sun, 06 Nov 1994 25:49:37 GMT" << unreadable;
        QTest::newRow("day 31 of November") << "Thu, 31 Nov 1994 08:49:37 GMT" << unreadable;
        QTest::newRow("zone of an unreadable date")
            << "Sun, 06 Foo 1994 08:49:37 +0100" << unreadable;
    }
    void parseHTTPDate() {
        QFETCH(QString, text);
        QFETCH(QDateTime, local);
        QCOMPARE(DateTimeToQDateTime(ParseHTTPDate(text)), local);
    }

    void parseHTTPDateEmpty() {
        QCOMPARE(ParseHTTPDate(QString()), 0.0);
        QCOMPARE(ParseHTTPDate(QStringLiteral(" \t ")), 0.0);
    }

    void zoneOffset_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::newRow("east") << " +0800" << 8 * 3600;
        QTest::newRow("west") << "-0530 (EST)" << -(5 * 3600 + 30 * 60);
        QTest::newRow("named") << "GMT" << 0;
        QTest::newRow("short") << "+08" << 0;
        QTest::newRow("not a time") << "+2500" << 0;
        QTest::newRow("colon") << "+08:00" << 0;
    }
    void zoneOffset() {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QCOMPARE(ParseZoneOffset(text), seconds);
    }

    void retryAfterSeconds_data() {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<double>("seconds");
        const QString status = QStringLiteral("HTTP/1.1 429 Too Many Requests\r\n");
        QTest::newRow("seconds") << status + "Retry-After: 120\r\n\r\n" << 120.0;
        QTest::newRow("name in any case, blanks") << status + "retry-after:   7 \r\n\r\n" << 7.0;
        QTest::newRow("date ninety seconds ahead")
            << status + "Retry-After: Sun, 06 Nov 1994 08:51:07 GMT\r\n"
            << 90.0;
        QTest::newRow("date gone by") << status + "Retry-After: Sun, 06 Nov 1994 08:00:00 GMT\r\n"
                                      << 0.0;
        QTest::newRow("negative") << status + "Retry-After: -5\r\n" << 0.0;
        QTest::newRow("unreadable") << status + "Retry-After: soon\r\n" << 0.0;
        QTest::newRow("none") << status + "Content-Type: text/plain\r\n" << 0.0;
        QTest::newRow("the last response's")
            << "HTTP/1.1 302 Found\r\nRetry-After: 5\r\n\r\n" + status + "Retry-After: 60\r\n"
            << 60.0;
    }
    void retryAfterSeconds() {
        QFETCH(QString, headers);
        QFETCH(double, seconds);
        const QDateTime now(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
        QCOMPARE(RetryAfterSeconds(headers, now), seconds);
    }

    void dateTimeDoubles_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QDateTime>("dateTime");
        QTest::newRow("epoch") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("noon") << 45000.5 << QDateTime(QDate(2023, 3, 15), QTime(12, 0));
        // Before the epoch the fraction still counts forward from midnight.
        QTest::newRow("before epoch") << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
    }
    void dateTimeDoubles() {
        QFETCH(double, value);
        QFETCH(QDateTime, dateTime);
        QCOMPARE(DateTimeToQDateTime(value), dateTime);
        QCOMPARE(DateTimeFromQDateTime(dateTime), value);
        QVERIFY(!DateTimeToQDateTime(std::nan("")).isValid());
    }

    void percent_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("percent");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("half") << 50.0 << 100.0 << 50;
        QTest::newRow("tie down to even") << 1.0 << 8.0 << 12;
        QTest::newRow("tie up to even") << 3.0 << 8.0 << 38;
        QTest::newRow("no total") << 5.0 << 0.0 << 0;
        QTest::newRow("more than all") << 200.0 << 100.0 << 200;
        QTest::newRow("beyond a byte") << 300.0 << 100.0 << 255;
        QTest::newRow("negative") << -5.0 << 100.0 << 0;
        QTest::newRow("not a number") << std::nan("") << 1.0 << 0;
        QTest::newRow("infinite") << inf << 1.0 << 0;
    }
    void percent() {
        QFETCH(double, value);
        QFETCH(double, total);
        QFETCH(int, percent);
        QCOMPARE(int(Percent(value, total)), percent);
    }

    void fileSizeAndDates() {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("download.zip"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello");
        file.close();
        QCOMPARE(FileSize64(name), qint64(5));
        QCOMPARE(FileSize64(dir.filePath(QStringLiteral("missing"))), qint64(-1));
        QCOMPARE(FileSize64(dir.path()), qint64(-1));

        const QDateTime accessBefore = QFileInfo(name).fileTime(QFileDevice::FileAccessTime);
        const QDateTime written(QDate(2001, 2, 3), QTime(4, 5, 7, 500));
        QVERIFY(SetFileDates(name, -1, DateTimeFromQDateTime(written), -1));
        QFileInfo info(name);
        QCOMPARE(info.lastModified(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        QCOMPARE(info.fileTime(QFileDevice::FileAccessTime), accessBefore);
        QCOMPARE(FileSize64(name), qint64(5));  // opened for writing, yet nothing lost

        const QDateTime accessed(QDate(2107, 12, 31), QTime(23, 59, 59));
        const QDateTime tooEarly(QDate(1979, 12, 31), QTime(12, 0));
        QVERIFY(SetFileDates(name, DateTimeFromQDateTime(written), DateTimeFromQDateTime(tooEarly),
                             DateTimeFromQDateTime(accessed)));
        info.refresh();
        QCOMPARE(info.lastModified(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        QCOMPARE(info.lastRead(), QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)));

        QVERIFY(!SetFileDates(dir.filePath(QStringLiteral("missing")), -1, 0, -1));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing"))));
    }

    void resourceToStream() {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        buffer.write("ab");
        QVERIFY(ResourceToStream(QStringLiteral(":/netutils/netutils-resource.bin"), &buffer));
        QCOMPARE(buffer.data(), QByteArray("abhelper bytes\0\x01\xff", 17));

        QVERIFY(!ResourceToStream(QStringLiteral(":/netutils/netutils-empty.bin"), &buffer));
        QVERIFY(!ResourceToStream(QStringLiteral(":/netutils/missing.bin"), &buffer));
        QVERIFY(!ResourceToStream(QStringLiteral(":/netutils/netutils-resource.bin"), nullptr));
        QBuffer readOnly;
        readOnly.open(QIODevice::ReadOnly);
        QVERIFY(!ResourceToStream(QStringLiteral(":/netutils/netutils-resource.bin"), &readOnly));
    }

    void tempDirectory() {
        const QByteArray saved = qgetenv("TMPDIR");
        QTemporaryDir dir;
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        QCOMPARE(TempDirectory(), QDir(dir.path()).canonicalPath() + u'/');
        qputenv("TMPDIR", dir.filePath(QStringLiteral("gone")).toLocal8Bit());
        QCOMPARE(TempDirectory(), QCoreApplication::applicationDirPath() + u'/');
        qputenv("TMPDIR", saved);
    }

    void splitCommandLine_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("parameters");
        QTest::newRow("quoted program, quoted placeholder")
            << R"("C:\Program Files\Mozilla Firefox\firefox.exe" "%1")"
            << R"(C:\Program Files\Mozilla Firefox\firefox.exe)"
            << "%1";
        QTest::newRow("quoted program, switch")
            << R"( "C:\Program Files\Internet Explorer\iexplore.exe" -nohome )"
            << R"(C:\Program Files\Internet Explorer\iexplore.exe)"
            << "-nohome";
        QTest::newRow("quoted placeholder only") << R"(C:\PROGRA~1\Opera\opera.exe "%1")"
                                                 << R"(C:\PROGRA~1\Opera\opera.exe)"
                                                 << "%1";
        QTest::newRow("rundll with comma")
            << R"(C:\WINDOWS\system32\rundll32.exe url.dll,FileProtocolHandler %1)"
            << R"(C:\WINDOWS\system32\rundll32.exe)"
            << "url.dll,FileProtocolHandler %1";
        QTest::newRow("dash") << R"(C:\Apps\browser.exe -url %1)"
                              << R"(C:\Apps\browser.exe)"
                              << "-url %1";
        QTest::newRow("slash") << "browser.exe /open %1"
                               << "browser.exe"
                               << "/open %1";
        QTest::newRow("backslash") << R"(viewer.exe \\server\share)"
                                   << "viewer.exe"
                                   << R"(\\server\share)";
        QTest::newRow("comma dropped") << "prog.exe,arg"
                                       << "prog.exe"
                                       << "arg";
        QTest::newRow("split without extension refused") << R"(C:\My Apps\tool -x\run.exe %1)"
                                                         << R"(C:\My Apps\tool -x\run.exe)"
                                                         << "%1";
        QTest::newRow("desktop entry") << "/usr/bin/firefox-esr %u"
                                       << "/usr/bin/firefox-esr"
                                       << "%u";
        QTest::newRow("program alone") << "  chromium  "
                                       << "chromium"
                                       << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void splitCommandLine() {
        QFETCH(QString, command);
        QFETCH(QString, program);
        QFETCH(QString, parameters);
        QString gotProgram = QStringLiteral("x"), gotParameters = QStringLiteral("y");
        SplitCommandLine(command, gotProgram, gotParameters);
        QCOMPARE(gotProgram, program);
        QCOMPARE(gotParameters, parameters);
    }
};

QTEST_GUILESS_MAIN(TestNetUtils)
#include "test_netutils.moc"
