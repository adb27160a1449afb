// Web pages, HTML and RTF reduced to text: the marks that survive, the
// loader's cap and character sets against a loopback server, and the
// hostile inputs that must stay linear.

#include "data/umwandlung/text_umwandeln.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/grenzen.h"
#include "kern/fehler.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace velmor;
using text_umwandeln::htmlZuMarkdown;
using text_umwandeln::rtfZuText;

TEST(HtmlZuMarkdown, MarkenUndTitel) {
    struct Fall {
        const char* html;
        const char* text;
    };
    const QList<Fall> faelle = {
        // Only the main part; its navigation and scripts go.
        {"<html><head><title> Der\n Titel </title><style>p{}</style></head><body><nav>Menü</nav>"
         "<main><h2>Kapitel <b>fett</b></h2><p>Ein <strong>starkes</strong> Wort</p><script>x()</script></main>"
         "<footer>Fuß</footer></body></html>",
         "## Kapitel fett\n\nEin **starkes** Wort"},
        // An empty bold run and an empty list item leave nothing.
        {"<body><p><b> </b></p><ul><li>Eins</li><li></li></ul></body>", "- Eins"},
        {"<body>a<br>b<table><tr><td>x</td><td>y</td></tr></table>&amp;&lt;i&gt;&#65;&#x42;</body>",
         "a\nb\n\nx\ty\n\n&<i>AB"},
        // No main, article or body: the whole input, its head dropped.
        {"<head><title>T</title></head><div>  viel   Raum &nbsp; hier </div>", "viel Raum hier"},
        {"<article><h1>Kopf</h1>Text</article><main>", "# Kopf\n\nText"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(htmlZuMarkdown(QString::fromUtf8(f.html)).text, QString::fromUtf8(f.text)) << f.html;
    EXPECT_EQ(htmlZuMarkdown(QString::fromUtf8(faelle[0].html)).titel, "Der Titel");
    EXPECT_EQ(htmlZuMarkdown("").text, "");
}

// Only the references and names of the small table are resolved, once,
// after the tags are gone; everything else stays as the page wrote it. The
// title keeps what stands between its tags, tags included.
TEST(HtmlZuMarkdown, EntitaetenNachTabelleUndTitelWieGeschrieben) {
    struct Fall {
        const char* html;
        const char* text;
    };
    const QList<Fall> faelle = {
        {"<body>&#65;&#x41;&#X41;&#1114112;&#99999999999999999999;&#1114111;</body>",
         "AA&#X41;&#1114112;&#99999999999999999999;\U0010FFFF"},
        {"<body>&frac12; &AMP; &Auml;&szlig;&euro; &amp;lt; &nope;</body>", "&frac12; &AMP; Äß€ &lt; &nope;"},
        {"<body>&lt;b&gt;kein Fett&lt;/b&gt; a & b</body>", "<b>kein Fett</b> a & b"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(htmlZuMarkdown(QString::fromUtf8(f.html)).text, QString::fromUtf8(f.text)) << f.html;
    EXPECT_EQ(htmlZuMarkdown("<head><title>\n A <b>fett</b>\t&amp;  &frac12; </title></head><body>x</body>").titel,
              "A <b>fett</b> & &frac12;");
    EXPECT_EQ(htmlZuMarkdown("<TITLE lang=de>Erster</TITLE><title>Zweiter</title>").titel, "Erster");
    EXPECT_EQ(htmlZuMarkdown("<title>offen").titel, "");
}

TEST(RtfZuText, SteuerwoerterUndGruppen) {
    struct Fall {
        const char* rtf;
        const char* text;
    };
    const QList<Fall> faelle = {
        {R"({\rtf1 Gr\u252?\'dfe})", "Grüße"},
        {R"({\rtf1\uc2 \u8364 ab!})", "€!"},
        {R"({\rtf1{\fonttbl{\f0 Arial;}}{\*\generator X;}Text\'80\'e4})", "Text€ä"},
        {R"({\rtf1 a\tab b\cell\row c})", "a\tb\nc"},
        {R"({\rtf1 eins\par\par\par\par zwei})", "eins\n\nzwei"},
        {R"({\rtf1 \bullet\~x\_y\-z \{\}\\})", "•\u00A0x-yz {}\\"},
        // Raw bytes after \bin are skipped whole, braces among them too;
        // a length past the end ends the text.
        {R"({\rtf1 a{\pict\bin4 }{x}}b})", "ab"},
        {R"({\rtf1 a\bin3 {{{b} c})", "ab c"},
        {R"({\rtf1 a\bin9999999999 bcd})", "a"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(rtfZuText(QString::fromUtf8(f.rtf)), QString::fromUtf8(f.text)) << f.rtf;
    EXPECT_THROW(rtfZuText("Kein {\\rtf"), FormatFehler);
}

// What a text file may hold, and what makes bytes no text.
TEST(AlsText, TextJaBinaerNein) {
    struct Fall {
        const char* name;
        QByteArray bytes;
        bool text;
    };
    const QByteArray latin1("Gr\xfc\xdf" "e aus M\xfcnchen, das Wetter ist heute sch\xf6n warm.\n");
    QByteArray steuer = "Kopf";
    for (int i = 0; i < 20; ++i)
        steuer += "ab\x01\x02";
    const QList<Fall> faelle = {
        {"UTF-8 with tabs and line ends", "Grüße\tdu\r\n# Titel\f\n", true},
        {"empty", "", true},
        {"a legacy file with a few umlauts", latin1, true},
        {"a legacy line of umlauts only", "\xc4\xd6\xdc\xe4\xf6\xfc\xdf\xc4\xd6\xdc", true},
        {"signs of the upper half", QByteArray(40, '\xb0') + "ab", false},
        {"an office document (a ZIP archive)", QByteArray("PK\x03\x04\x14\0\x06\0", 8) + "word/document.xml", false},
        {"a zero byte in text", QByteArray("abc\0def", 7), false},
        {"control characters", steuer, false},
        {"bytes that are no UTF-8", QByteArray(200, '\xff'), false},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(text_umwandeln::alsText(f.bytes).has_value(), f.text) << f.name;
    EXPECT_EQ(text_umwandeln::alsText("Grüße\n"), QStringLiteral("Grüße\n"));
}

// Text in another encoding is read as what it is: bytes that are no UTF-8
// as Latin-1 (with Windows' characters at 0x80 … 0x9F), UTF-16 after its
// mark; a UTF-8 file with one damaged byte stays UTF-8.
TEST(TextUmwandeln, TextInAndererKodierungWirdGelesen) {
    const QByteArray koeln("Gr\xfc\xdf" "e aus K\xf6ln, sch\xf6ne Stra\xdf" "e", 29);
    const QString koelnText = QStringLiteral("Grüße aus Köln, schöne Straße");
    struct Fall {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    const QList<Fall> faelle = {
        {"one short line of Latin-1", koeln + '\n', koelnText + u'\n'},
        {"the same among three lines", "Hallo\n" + koeln + "\nTsch\xfc\xdf\n",
         QStringLiteral("Hallo\n") + koelnText + QStringLiteral("\nTschüß\n")},
        {"Windows quotes and the euro", "\x84" "Preis\x93: 5 \x80 \x96 netto", QStringLiteral("„Preis“: 5 € – netto")},
        {"UTF-8 with one damaged byte", "Grüße, schöne Straße \xff", QStringLiteral("Grüße, schöne Straße \uFFFD")},
        {"UTF-16 with its mark", QByteArray("\xff\xfeG\0r\0\xfc\0\xdf\0e\0\n\0", 14), QStringLiteral("Grüße\n")},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(text_umwandeln::alsText(f.bytes), std::optional<QString>(f.text)) << f.name;
        EXPECT_EQ(text_umwandeln::textDekodieren(f.bytes), f.text) << f.name;
    }
    // Still no text: what only looks like upper-half letters, and UTF-16
    // without a mark (its zero bytes).
    EXPECT_EQ(text_umwandeln::alsText(QByteArray(30, '\xe4')), std::nullopt);
    EXPECT_EQ(text_umwandeln::alsText(QByteArray("G\0r\0\xfc\0", 6)), std::nullopt);
}

TEST(TextUmwandeln, FeindlicheEingabenBleibenLinear) {
    // 100,000 tags left open, and as many nested RTF groups: one pass each.
    const QString offen = QStringLiteral("<body>") + QString("<div><b><li>x").repeated(100000);
    EXPECT_EQ(test::unterGrenzen([&] { return htmlZuMarkdown(offen).text.contains(u'x'); }, {10, 512}), "");
    const QString rtf = QStringLiteral("{\\rtf1 ") + QString("{\\b x").repeated(100000);
    EXPECT_EQ(test::unterGrenzen([&] { return rtfZuText(rtf).size() == 100000; }, {10, 512}), "");
    // Lazy patterns over megabytes of unclosed elements once took minutes.
    const QString lang = QStringLiteral("<body>") + QString("<h1>a<b>b<script>c").repeated(300000);
    EXPECT_EQ(test::unterGrenzen([&] { return !htmlZuMarkdown(lang).text.isEmpty(); }, {10, 1024}), "");
    // Titles that never close, and references that never end.
    const QString titel = QString("<title>&#x1&amp").repeated(300000);
    EXPECT_EQ(test::unterGrenzen([&] { return htmlZuMarkdown(titel).titel.isEmpty(); }, {10, 1024}), "");
}

// Old pages leave inline tags open in every paragraph, so the nesting grows
// with the page: past the parser's depth bound the rest of the page once
// vanished without a word. The whole text comes through, and hostile
// nesting stays within the limits.
TEST(HtmlZuMarkdown, TiefVerschachtelteSeiteBehaeltIhrenText) {
    QString alt = QStringLiteral("<html><head><title>Alt</title></head><body><h2>Kopf</h2>");
    for (int i = 1; i <= 600; ++i)
        alt += QStringLiteral("<p><font color=red>Absatz %1 &amp; mehr").arg(i);
    alt += QStringLiteral("<script>nicht()</script><!-- nein --><ul><li>Punkt</ul>Schluss</body></html>");
    const auto seite = htmlZuMarkdown(alt);
    EXPECT_EQ(seite.titel, "Alt");
    EXPECT_TRUE(seite.text.startsWith(QStringLiteral("## Kopf\n\nAbsatz 1 & mehr\n\nAbsatz 2 & mehr"))) << seite.text.left(80).toStdString();
    EXPECT_TRUE(seite.text.contains(QStringLiteral("Absatz 600 & mehr"))) << seite.text.right(80).toStdString();
    EXPECT_TRUE(seite.text.endsWith(QStringLiteral("- Punkt\n\nSchluss"))) << seite.text.right(80).toStdString();
    EXPECT_FALSE(seite.text.contains(QStringLiteral("nicht()")));
    EXPECT_FALSE(seite.text.contains(QStringLiteral("nein")));

    const QString tief = QStringLiteral("<body>") + QString("<div><b><i>").repeated(200000) + QStringLiteral("Tiefe") +
                         QString("</i>").repeated(200000) + QString("<script>x").repeated(100000) +
                         QString("<!--").repeated(100000) + QStringLiteral("</body>");
    EXPECT_EQ(test::unterGrenzen([&] { return htmlZuMarkdown(tief).text.startsWith(QStringLiteral("Tiefe")); }, {10, 1024}),
              "");
}

// ---- the loader against a loopback server ----------------------------------------

namespace {

// Answers every request with `kopf` and then either `koerper`, or, when
// `endlos`, body bytes for as long as the client reads.
class TestServer : public QTcpServer {
public:
    QByteArray kopf;
    QByteArray koerper;
    bool endlos = false;
    qint64 gesendet = 0;

    TestServer() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    s->write(kopf + koerper);
                    gesendet += koerper.size();
                    if (endlos)
                        nachschieben(s);
                    else
                        s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::bytesWritten, s, [this, s] {
                    // A bound of its own, should the client never stop.
                    if (endlos && s->bytesToWrite() < (1 << 16) && gesendet < (64 << 20))
                        nachschieben(s);
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QUrl adresse() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort())); }

private:
    void nachschieben(QTcpSocket* s) {
        const QByteArray block(1 << 16, 'x');
        s->write(block);
        gesendet += block.size();
    }
};

// The page, or the failure's message.
QString laden(const QUrl& adresse) {
    QFuture<QString> f = text_umwandeln::webseiteLaden(adresse);
    EXPECT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    try {
        return f.result();
    } catch (const Fehler& e) {
        return QStringLiteral("Fehler: ") + e.meldung();
    }
}

}  // namespace

TEST(WebseiteLaden, ZeichensatzStatusUndGrenze) {
    TestServer server;
    server.kopf = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=ISO-8859-1\r\nConnection: close\r\n\r\n";
    server.koerper = "Stra\xDF" "e \x80";
    EXPECT_EQ(laden(server.adresse()), QString::fromUtf8("Straße \u0080"));
    // Everything else is UTF-8, malformed bytes replaced.
    server.kopf = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    server.koerper = "Gr\xC3\xBC\xC3\x9F" "e \xFF";
    EXPECT_EQ(laden(server.adresse()), QString::fromUtf8("Grüße \uFFFD"));
    server.kopf = "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(laden(server.adresse()), "Fehler: HTTP 404");
    EXPECT_EQ(laden(QUrl("ftp://example.com/")), "Fehler: Nur http- und https-Adressen");
    // An address typed without scheme is tried encrypted: a server without
    // encryption is told as such, not with the library's handshake text.
    QUrl verschluesselt = server.adresse();
    verschluesselt.setScheme(QStringLiteral("https"));
    EXPECT_EQ(laden(verschluesselt), QString::fromUtf8("Fehler: Die Seite antwortet nicht verschlüsselt (HTTPS). Eine "
                                                       "unverschlüsselte Seite mit „http://“ davor eingeben."));

    // An announced length past the cap is refused before the body comes:
    // none ever does here.
    server.kopf = "HTTP/1.1 200 OK\r\nContent-Length: 6000000\r\n\r\n";
    server.koerper = "";
    EXPECT_EQ(laden(server.adresse()), QString::fromUtf8("Fehler: Seite größer als 5 MB"));
    // A body without end stops just past the cap.
    server.kopf = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    server.endlos = true;
    server.gesendet = 0;
    EXPECT_EQ(laden(server.adresse()), QString::fromUtf8("Fehler: Seite größer als 5 MB"));
    EXPECT_LT(server.gesendet, 16 << 20);
}
