#include "data/umwandlung/text_umwandeln.h"

#include "kern/fehler.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QHash>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace velmor::text_umwandeln {

namespace {

// The code page's characters for 0x80 … 0x9F; 0 where it leaves one
// unassigned (the byte then stands for itself).
constexpr char16_t cp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::optional<QUrl> webAdresse(const QString& eingabe) {
    QString s = eingabe.trimmed();
    if (s.isEmpty() || s.contains(u' '))
        return std::nullopt;
    if (!s.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
        !s.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        s.prepend(QStringLiteral("https://"));
    const QUrl adresse(s, QUrl::StrictMode);
    if (!adresse.isValid() || adresse.host().isEmpty() || !adresse.host().contains(u'.'))
        return std::nullopt;
    return adresse;
}

// ---- loading -----------------------------------------------------------------

namespace {

// The body as the response's content type names its character set: the
// two Western single-byte sets byte for byte, everything else as UTF-8
// with malformed sequences replaced. Nothing is read from the HTML itself.
QString dekodieren(const QByteArray& koerper, const QString& inhaltsTyp) {
    const QString typ = inhaltsTyp.toLower();
    if (typ.contains(u"iso-8859-1") || typ.contains(u"windows-1252"))
        return QString::fromLatin1(koerper);
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(koerper);
}

// One page load: the reply is read as it arrives, so that a body past the
// cap is stopped there instead of being held whole first.
class Laden : public QObject {
public:
    explicit Laden(const QUrl& adresse) {
        _versprechen.start();
        QNetworkRequest anfrage(adresse);
        anfrage.setRawHeader("User-Agent", "VelmorPDF");
        _antwort = _netz.get(anfrage);
        connect(_antwort, &QNetworkReply::metaDataChanged, this, [this] { _kopfPruefen(); });
        connect(_antwort, &QNetworkReply::readyRead, this, [this] { _lesen(); });
        connect(_antwort, &QNetworkReply::finished, this, [this] { _fertig(); });
        _uhr.setSingleShot(true);
        connect(&_uhr, &QTimer::timeout, this, [this] {
            _scheitern(ZustandsFehler(QStringLiteral("Die Seite kam nicht binnen {0} Sekunden"),
                                      {QString::number(zeitSekunden)}));
        });
        _uhr.start(zeitSekunden * 1000);
    }

    QFuture<QString> future() { return _versprechen.future(); }

private:
    void _kopfPruefen() {
        const QVariant laenge = _antwort->header(QNetworkRequest::ContentLengthHeader);
        if (laenge.isValid() && laenge.toLongLong() > maxSeitenBytes)
            _scheitern(FormatFehler(QStringLiteral("Seite größer als 5 MB")));
    }
    void _lesen() {
        if (_erledigt)
            return;
        _koerper += _antwort->read(maxSeitenBytes + 1 - _koerper.size());
        if (_koerper.size() > maxSeitenBytes)
            _scheitern(FormatFehler(QStringLiteral("Seite größer als 5 MB")));
    }
    void _fertig() {
        if (_erledigt)
            return;
        _lesen();
        if (_erledigt)
            return;
        const int status = _antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (_antwort->error() == QNetworkReply::SslHandshakeFailedError) {
            // Mostly a server without encryption behind an address typed
            // without its scheme: said so, instead of the library's text.
            _scheitern(ZustandsFehler(QStringLiteral("Die Seite antwortet nicht verschlüsselt (HTTPS). Eine "
                                                     "unverschlüsselte Seite mit „http://“ davor eingeben.")));
            return;
        }
        if (_antwort->error() != QNetworkReply::NoError && status == 0) {
            _scheitern(ZustandsFehler(QStringLiteral("Netzwerkfehler: {0}"), {_antwort->errorString()}));
            return;
        }
        if (status != 200) {
            _scheitern(ZustandsFehler(QStringLiteral("HTTP {0}"), {QString::number(status)}));
            return;
        }
        _versprechen.addResult(dekodieren(_koerper, _antwort->header(QNetworkRequest::ContentTypeHeader).toString()));
        _ende();
    }
    template <typename F>
    void _scheitern(const F& fehler) {
        if (_erledigt)
            return;
        _versprechen.setException(std::make_exception_ptr(fehler));
        _ende();
    }
    // Whatever the outcome: the connection is closed and this object goes.
    void _ende() {
        _erledigt = true;
        _uhr.stop();
        _versprechen.finish();
        _antwort->disconnect(this);
        if (_antwort->isRunning())
            _antwort->abort();
        deleteLater();
    }

    QPromise<QString> _versprechen;
    QNetworkAccessManager _netz;
    QNetworkReply* _antwort = nullptr;
    QTimer _uhr;
    QByteArray _koerper;
    bool _erledigt = false;
};

}  // namespace

QFuture<QString> webseiteLaden(const QUrl& adresse) {
    const QString schema = adresse.scheme().toLower();
    if (schema != u"http" && schema != u"https")
        return QtFuture::makeExceptionalFuture<QString>(
            std::make_exception_ptr(FormatFehler(QStringLiteral("Nur http- und https-Adressen"))));
    return (new Laden(adresse))->future();
}

// ---- HTML ----------------------------------------------------------------------

namespace {

QString name(const xmlNode* k) { return QString::fromUtf8(reinterpret_cast<const char*>(k->name)).toLower(); }

bool ausgelassen(const QString& n) {
    // The title is the document's name, never part of its text.
    static const QSet<QString> arten = {"script",   "style", "head",     "nav",  "footer", "noscript",
                                        "svg",      "template", "form", "iframe", "title"};
    return arten.contains(n);
}

bool blockArt(const QString& n) {
    static const QSet<QString> arten = {"p",          "div", "section", "ul",     "ol", "tr", "table",
                                        "blockquote", "pre", "header",  "dl",     "dt", "dd"};
    return arten.contains(n);
}

int ueberschriftEbene(const QString& n) {
    if (n.size() == 2 && n[0] == u'h' && n[1] >= u'1' && n[1] <= u'6')
        return n[1].unicode() - u'0';
    return 0;
}

// Every run of the characters `leer` names as one space.
template <typename Leer>
QString verdichtet(const QString& s, Leer leer) {
    QString aus;
    aus.reserve(s.size());
    bool imLauf = false;
    for (const QChar c : s) {
        if (leer(c)) {
            if (!imLauf)
                aus += u' ';
            imLauf = true;
        } else {
            aus += c;
            imLauf = false;
        }
    }
    return aus;
}

// White space of the markup: a no-break space is text.
QString verdichtet(const QString& s) {
    return verdichtet(s, [](QChar c) { return c.isSpace() && c != QChar(0xA0); });
}

// The text below `k` without the left-out elements, in document order;
// iterative, so deep nesting costs no stack.
QString textUnter(const xmlNode* k) {
    QString aus;
    std::vector<const xmlNode*> stapel;
    for (const xmlNode* c = k->last; c; c = c->prev)
        stapel.push_back(c);
    while (!stapel.empty()) {
        const xmlNode* n = stapel.back();
        stapel.pop_back();
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE)
            aus += QString::fromUtf8(reinterpret_cast<const char*>(n->content));
        else if (n->type == XML_ELEMENT_NODE && !ausgelassen(name(n)))
            for (const xmlNode* c = n->last; c; c = c->prev)
                stapel.push_back(c);
    }
    return verdichtet(aus).trimmed();
}

// The first element of that name in document order.
const xmlNode* erstes(const xmlNode* wurzel, const char* gesucht) {
    std::vector<const xmlNode*> stapel{wurzel};
    const QString g = QString::fromLatin1(gesucht);
    while (!stapel.empty()) {
        const xmlNode* n = stapel.back();
        stapel.pop_back();
        if (n->type == XML_ELEMENT_NODE && name(n) == g)
            return n;
        for (const xmlNode* c = n->last; c; c = c->prev)
            stapel.push_back(c);
    }
    return nullptr;
}

// The marked-up text of the part: headings, bold runs, list items, line
// breaks, blocks and table cells as marks, the rest as text.
QString reduziert(const xmlNode* teil) {
    QString aus;
    // A node to open, or (zu) the text that closes an element.
    struct Schritt {
        const xmlNode* knoten;
        const char* zu;
    };
    std::vector<Schritt> stapel;
    auto kinder = [&](const xmlNode* n) {
        for (const xmlNode* c = n->last; c; c = c->prev)
            stapel.push_back({c, nullptr});
    };
    kinder(teil);
    while (!stapel.empty()) {
        const Schritt s = stapel.back();
        stapel.pop_back();
        if (s.zu) {
            aus += QString::fromLatin1(s.zu);
            continue;
        }
        const xmlNode* n = s.knoten;
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            aus += verdichtet(QString::fromUtf8(reinterpret_cast<const char*>(n->content)));
            continue;
        }
        if (n->type != XML_ELEMENT_NODE)
            continue;
        const QString art = name(n);
        if (ausgelassen(art))
            continue;
        if (const int ebene = ueberschriftEbene(art)) {
            aus += QStringLiteral("\n\n") + QString(ebene, u'#') + u' ' + textUnter(n) + QStringLiteral("\n\n");
        } else if (art == u"b" || art == u"strong") {
            const QString innen = textUnter(n);
            if (!innen.isEmpty())
                aus += QStringLiteral("**") + innen + QStringLiteral("**");
        } else if (art == u"br") {
            aus += u'\n';
        } else if (art == u"li") {
            aus += QStringLiteral("\n- ");
            kinder(n);
        } else if (blockArt(art)) {
            aus += QStringLiteral("\n\n");
            stapel.push_back({nullptr, "\n\n"});
            kinder(n);
        } else if (art == u"td" || art == u"th") {
            stapel.push_back({nullptr, "\t"});
            kinder(n);
        } else {
            kinder(n);
        }
    }
    return aus;
}

// Lines trimmed with their space runs single, at most one empty line in a
// row, list items without text emptied, the whole trimmed.
QString aufgeraeumt(const QString& roh) {
    QStringList zeilen;
    for (const QString& zeile : roh.split(u'\n')) {
        QString z = verdichtet(zeile, [](QChar c) { return c == u' ' || c == QChar(0xA0); }).trimmed();
        if (z == u"-")
            z.clear();
        zeilen << z;
    }
    QStringList aus;
    int leere = 0;
    for (const QString& z : zeilen) {
        leere = z.isEmpty() ? leere + 1 : 0;
        if (leere < 2)
            aus << z;
    }
    return aus.join(u'\n').trimmed();
}

struct DokLoeschen {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// The references a page may use for what it cannot type: numbers up to
// U+10FFFF ("&#x" in lower case only) and the names of this table, with
// their case. Anything else stays as the page wrote it.
QString entitaetenLoesen(const QString& s) {
    static const QHash<QString, QString> namen = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""},
        {"apos", "'"}, {"nbsp", " "}, {"ndash", "\u2013"}, {"mdash", "\u2014"},
        {"bdquo", "\u201E"}, {"rdquo", "\u201D"}, {"auml", "\u00E4"}, {"ouml", "\u00F6"},
        {"uuml", "\u00FC"}, {"Auml", "\u00C4"}, {"Ouml", "\u00D6"}, {"Uuml", "\u00DC"},
        {"szlig", "\u00DF"}, {"euro", "\u20AC"}, {"ldquo", "\u201C"}, {"lsquo", "\u2018"},
        {"rsquo", "\u2019"}, {"agrave", "\u00E0"}, {"hellip", "\u2026"}, {"copy", "\u00A9"},
        {"reg", "\u00AE"}, {"deg", "\u00B0"}, {"sect", "\u00A7"}, {"middot", "\u00B7"},
        {"bull", "\u2022"}, {"times", "\u00D7"}, {"eacute", "\u00E9"}, {"egrave", "\u00E8"},
        {"ccedil", "\u00E7"}};
    const auto ziffer = [](QChar c, bool hex) {
        return (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
    };
    QString aus;
    aus.reserve(s.size());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        if (s[i] != u'&') {
            aus += s[i++];
            continue;
        }
        // One reference at i, or the ampersand as it stands.
        qsizetype j = i + 1;
        std::optional<QString> zeichen;
        if (j < n && s[j] == u'#') {
            const bool hex = j + 1 < n && s[j + 1] == u'x';
            const qsizetype anfang = hex ? j + 2 : j + 1;
            qsizetype k = anfang;
            while (k < n && ziffer(s[k], hex))
                ++k;
            if (k > anfang && k < n && s[k] == u';') {
                bool ok = false;
                const qulonglong code = k - anfang <= 12 ? QStringView(s).mid(anfang, k - anfang).toULongLong(&ok, hex ? 16 : 10) : 0;
                if (ok && code <= 0x10FFFF) {
                    const char32_t z = char32_t(code);
                    zeichen = QString::fromUcs4(&z, 1);
                }
                j = k + 1;
            }
        } else {
            qsizetype k = j;
            while (k < n && ((s[k] >= u'a' && s[k] <= u'z') || (s[k] >= u'A' && s[k] <= u'Z')))
                ++k;
            if (k > j && k < n && s[k] == u';') {
                if (const auto it = namen.constFind(s.mid(j, k - j)); it != namen.constEnd())
                    zeichen = *it;
                j = k + 1;
            }
        }
        if (zeichen) {
            aus += *zeichen;
            i = j;
        } else {
            aus += s.mid(i, j - i);
            i = j;
        }
    }
    return aus;
}

// The text between the first title tag and the next closing one, as the
// page wrote it (tags inside included); empty without both. Found by
// plain search, so that titles left open cost one pass.
QString titelRoh(const QString& html) {
    const qsizetype auf = html.indexOf(QStringLiteral("<title"), 0, Qt::CaseInsensitive);
    if (auf < 0)
        return {};
    const qsizetype innen = html.indexOf(u'>', auf + 6);
    if (innen < 0)
        return {};
    const qsizetype zu = html.indexOf(QStringLiteral("</title>"), innen + 1, Qt::CaseInsensitive);
    return zu < 0 ? QString() : html.mid(innen + 1, zu - innen - 1);
}

// The marks of the page read off its tags one after another, without a
// tree: for pages nested deeper than the parser goes (old pages leave
// inline tags open in every paragraph). Left-out elements go with their
// content up to their closing tag; a search that once found nothing is not
// repeated, so every kind costs one pass.
QString flachReduziert(const QString& html) {
    QString aus;
    aus.reserve(html.size());
    QHash<QString, qsizetype> keinEnde;  // from here on no closing tag of this kind
    qsizetype keinGroesser = -1, keinKommentarEnde = -1;
    const qsizetype n = html.size();
    qsizetype i = 0;
    const auto buchstabe = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const auto leer = [](QChar c) { return c.isSpace() && c != QChar(0xA0); };
    while (i < n) {
        const qsizetype lt = html.indexOf(u'<', i);
        const qsizetype textEnde = lt < 0 ? n : lt;
        if (textEnde > i)
            aus += verdichtet(html.mid(i, textEnde - i), leer);
        if (lt < 0)
            break;
        i = lt;
        if (QStringView(html).mid(i, 4) == u"<!--") {
            const qsizetype ende = keinKommentarEnde >= 0 ? -1 : html.indexOf(QStringLiteral("-->"), i + 4);
            if (ende < 0) {
                keinKommentarEnde = i;
                aus += u'<';
                ++i;
                continue;
            }
            i = ende + 3;
            continue;
        }
        const bool zu = i + 1 < n && html[i + 1] == u'/';
        qsizetype k = i + (zu ? 2 : 1);
        const qsizetype nameAnfang = k;
        while (k < n && (buchstabe(html[k]) || (k > nameAnfang && html[k].isDigit())))
            ++k;
        const qsizetype gt = keinGroesser >= 0 ? -1 : html.indexOf(u'>', k);
        if (k == nameAnfang || gt < 0) {
            // No tag: the character is text (a ">" that never comes leaves
            // the rest as text too).
            if (gt < 0 && k > nameAnfang)
                keinGroesser = i;
            aus += u'<';
            ++i;
            continue;
        }
        const QString art = html.mid(nameAnfang, k - nameAnfang).toLower();
        i = gt + 1;
        if (!zu && ausgelassen(art)) {
            const auto bekannt = keinEnde.constFind(art);
            const qsizetype ende =
                bekannt != keinEnde.constEnd() ? -1 : html.indexOf(QStringLiteral("</") + art, i, Qt::CaseInsensitive);
            if (ende < 0) {
                keinEnde.insert(art, i);
                continue;
            }
            const qsizetype schluss = html.indexOf(u'>', ende);
            i = schluss < 0 ? n : schluss + 1;
            continue;
        }
        if (const int ebene = ueberschriftEbene(art))
            aus += zu ? QStringLiteral("\n\n") : QStringLiteral("\n\n") + QString(ebene, u'#') + u' ';
        else if (art == u"br")
            aus += u'\n';
        else if (art == u"li" && !zu)
            aus += QStringLiteral("\n- ");
        else if (blockArt(art))
            aus += QStringLiteral("\n\n");
        else if ((art == u"td" || art == u"th") && zu)
            aus += u'\t';
    }
    return aus;
}

// True when the parser stopped at its depth bound: what follows that
// point is missing from its tree.
bool zuTief(htmlParserCtxtPtr ctxt) {
    const xmlError* fehler = xmlCtxtGetLastError(ctxt);
    return fehler && fehler->message && std::strstr(fehler->message, "Excessive depth");
}

struct KontextLoeschen {
    void operator()(htmlParserCtxtPtr c) const { htmlFreeParserCtxt(c); }
};

}  // namespace

MarkdownSeite htmlZuMarkdown(const QString& html) {
    MarkdownSeite seite;
    // References are resolved by the table below once the tags are gone:
    // the parser must hand them on as written, so every ampersand reaches
    // it escaped.
    const QByteArray utf8 = html.toUtf8().replace("&", "&amp;");
    if (utf8.trimmed().isEmpty())
        return seite;
    seite.titel = entitaetenLoesen(verdichtet(titelRoh(html), [](QChar c) { return c.isSpace(); }).trimmed());
    // One pass of the HTML parser, which repairs what it must and never
    // looks back: linear however the tags are left open.
    std::unique_ptr<std::remove_pointer_t<htmlParserCtxtPtr>, KontextLoeschen> kontext(htmlNewParserCtxt());
    if (!kontext)
        return seite;
    std::unique_ptr<xmlDoc, DokLoeschen> dok(htmlCtxtReadMemory(
        kontext.get(), utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
            HTML_PARSE_COMPACT));
    if (zuTief(kontext.get())) {
        // Lifting the parser's bound would make its repairs quadratic on
        // hostile pages; the tags read in a row keep every word instead.
        seite.text = aufgeraeumt(entitaetenLoesen(flachReduziert(html)));
        return seite;
    }
    const xmlNode* wurzel = dok ? reinterpret_cast<const xmlNode*>(dok.get()) : nullptr;
    if (!wurzel)
        return seite;
    // The first main part that says anything: a main element left open
    // and empty does not hide the article beside it.
    for (const char* art : {"main", "article", "body"})
        if (const xmlNode* teil = erstes(wurzel, art)) {
            seite.text = aufgeraeumt(entitaetenLoesen(reduziert(teil)));
            if (!seite.text.isEmpty())
                return seite;
        }
    seite.text = aufgeraeumt(entitaetenLoesen(reduziert(wurzel)));
    return seite;
}

// ---- text files ----------------------------------------------------------------

namespace {

// The sequences of well-formed UTF-8 of more than one byte, and the bytes
// that belong to none (a lone continuation byte, a cut or overlong
// sequence, a surrogate, a lead byte no sequence has), in one pass.
struct Utf8Bilanz {
    qsizetype folgen = 0;
    qsizetype fehler = 0;
};

Utf8Bilanz utf8Bilanz(QByteArrayView bytes) {
    Utf8Bilanz b;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int laenge = 0;
        char32_t kleinster = 0;
        if (c >= 0xC2 && c <= 0xDF)
            laenge = 2, kleinster = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            laenge = 3, kleinster = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            laenge = 4, kleinster = 0x10000;
        char32_t z = c & (0x7F >> laenge);
        bool gut = laenge > 0 && i + laenge <= n;
        for (int k = 1; gut && k < laenge; ++k) {
            const auto f = static_cast<unsigned char>(bytes[i + k]);
            gut = (f & 0xC0) == 0x80;
            z = (z << 6) | (f & 0x3F);
        }
        gut = gut && z >= kleinster && z <= 0x10FFFF && (z < 0xD800 || z > 0xDFFF);
        if (gut) {
            ++b.folgen;
            i += laenge;
        } else {
            ++b.fehler;
            ++i;
        }
    }
    return b;
}

}  // namespace

TextKodierung kodierungVon(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE"))
        return TextKodierung::utf16le;
    if (bytes.startsWith("\xFE\xFF"))
        return TextKodierung::utf16be;
    const Utf8Bilanz b = utf8Bilanz(bytes);
    // A few damaged bytes among many sequences are a UTF-8 file that took
    // harm; bytes that are no UTF-8 and nothing else are a legacy file.
    return b.fehler == 0 || b.folgen > b.fehler ? TextKodierung::utf8 : TextKodierung::latin1;
}

QString textDekodieren(const QByteArray& bytes) {
    switch (kodierungVon(bytes)) {
    case TextKodierung::utf16le:
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    case TextKodierung::utf16be:
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
    case TextKodierung::utf8:
        return QStringDecoder(QStringDecoder::Utf8).decode(bytes);
    case TextKodierung::latin1:
        break;
    }
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* ziel = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        ziel[i] = c >= 0x80 && c <= 0x9F && cp1252[c - 0x80] ? cp1252[c - 0x80] : char16_t(c);
    }
    return text;
}

std::optional<QString> alsText(const QByteArray& bytes) {
    const TextKodierung kodierung = kodierungVon(bytes);
    const bool utf16 = kodierung == TextKodierung::utf16le || kodierung == TextKodierung::utf16be;
    if (!utf16 && bytes.contains('\0'))
        return std::nullopt;
    const QString text = textDekodieren(bytes);
    qsizetype fremd = 0;
    qsizetype oben = 0;
    qsizetype obenBuchstaben = 0;
    quint64 verschiedene = 0;  // which of the upper half's letters occur
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool steuer = (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f') ||
                            (u >= 0x7F && u <= 0x9F);
        fremd += steuer || u == 0xFFFD;
        // The accented letters and ß are text of those languages, however
        // many a line holds; 0xFF, the byte that fills erased and padded
        // data, is not taken for one.
        const bool buchstabe = u >= 0xC0 && u <= 0xFE && u != 0xD7 && u != 0xF7;
        oben += u >= 0x80 && !buchstabe;
        if (buchstabe) {
            ++obenBuchstaben;
            verschiedene |= quint64(1) << (u - 0xC0);
        }
    }
    // One or two such letters over and over only look like text.
    if (std::popcount(verschiedene) < 3)
        oben += obenBuchstaben;
    if (fremd * 10 > text.size())
        return std::nullopt;
    // Text of the languages a one-byte code page serves is letters and
    // the signs of the lower half; signs of the upper half throughout are
    // data.
    if (kodierung == TextKodierung::latin1 && oben * 2 > text.size())
        return std::nullopt;
    return text;
}

// ---- RTF -------------------------------------------------------------------------

namespace {

bool buchstabe(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

QString rtfZuText(const QString& rtf) {
    qsizetype i = 0;
    const qsizetype n = rtf.size();
    while (i < n && rtf[i].isSpace())
        ++i;
    if (!QStringView(rtf).mid(i).startsWith(u"{\\rtf"))
        throw FormatFehler(QStringLiteral("Kein RTF"));

    static const QSet<QString> ziele = {
        "fonttbl", "colortbl", "stylesheet", "info",      "pict",       "header",
        "footer",  "headerl",  "headerr",    "footerl",   "footerr",    "object",
        "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "listtable",
        "listoverridetable", "rsidtbl", "generator", "fldinst", "pgdsctbl"};
    struct Gruppe {
        bool aus = false;
        int uc = 1;
    };
    std::vector<Gruppe> gruppen{Gruppe{}};
    QString aus;
    int schlucken = 0;
    auto ausgeben = [&](const QString& stueck) {
        if (schlucken > 0) {
            --schlucken;
            return;
        }
        if (!gruppen.back().aus)
            aus += stueck;
    };

    for (; i < n;) {
        const QChar c = rtf[i];
        if (c == u'{') {
            gruppen.push_back(gruppen.back());
            ++i;
        } else if (c == u'}') {
            if (gruppen.size() > 1)
                gruppen.pop_back();
            ++i;
        } else if (c == u'\r' || c == u'\n') {
            ++i;
        } else if (c != u'\\') {
            ausgeben(QString(c));
            ++i;
        } else if (i + 1 >= n) {
            break;
        } else {
            const QChar d = rtf[i + 1];
            if (d == u'\\' || d == u'{' || d == u'}') {
                ausgeben(QString(d));
                i += 2;
            } else if (d == u'\'') {
                bool ok = false;
                const uint wert = QStringView(rtf).mid(i + 2, 2).toUInt(&ok, 16);
                if (ok) {
                    const char16_t z = wert >= 0x80 && wert <= 0x9F && cp1252[wert - 0x80] ? cp1252[wert - 0x80]
                                                                                          : char16_t(wert);
                    ausgeben(QString(QChar(z)));
                }
                i = std::min(n, i + 4);
            } else if (d == u'*') {
                gruppen.back().aus = true;
                i += 2;
            } else if (d == u'~') {
                ausgeben(QString(QChar(0xA0)));
                i += 2;
            } else if (d == u'_') {
                ausgeben(QStringLiteral("-"));
                i += 2;
            } else if (!buchstabe(d)) {
                i += 2;
            } else {
                qsizetype j = i + 1;
                while (j < n && j - (i + 1) < 32 && buchstabe(rtf[j]))
                    ++j;
                const QString wort = rtf.mid(i + 1, j - (i + 1));
                std::optional<qint64> zahl;
                qsizetype k = j;
                const bool minus = k < n && rtf[k] == u'-';
                if (minus)
                    ++k;
                qsizetype ziffern = k;
                while (ziffern < n && ziffern - k < 10 && rtf[ziffern].isDigit() && rtf[ziffern].unicode() < 128)
                    ++ziffern;
                if (ziffern > k) {
                    zahl = QStringView(rtf).mid(k, ziffern - k).toLongLong() * (minus ? -1 : 1);
                    j = ziffern;
                }
                if (j < n && rtf[j] == u' ')
                    ++j;
                i = j;
                if (wort == u"bin" && zahl) {
                    // Raw bytes follow, as many as the number says: never
                    // text, and braces among them open or close nothing.
                    i = j + std::min<qint64>(std::max<qint64>(*zahl, 0), n - j);
                } else if (ziele.contains(wort)) {
                    gruppen.back().aus = true;
                } else if (wort == u"par" || wort == u"line" || wort == u"sect" || wort == u"row") {
                    if (!gruppen.back().aus)
                        aus += u'\n';
                } else if (wort == u"tab" || wort == u"cell") {
                    if (!gruppen.back().aus)
                        aus += u'\t';
                } else if (wort == u"uc" && zahl) {
                    gruppen.back().uc = int(std::clamp<qint64>(*zahl, 0, 1 << 20));
                } else if (wort == u"u" && zahl) {
                    if (!gruppen.back().aus) {
                        const qint64 code = *zahl < 0 ? *zahl + 65536 : *zahl;
                        if (code >= 0 && code <= 0x10FFFF) {
                            const char32_t z = char32_t(code);
                            aus += QString::fromUcs4(&z, 1);
                        }
                    }
                    schlucken = gruppen.back().uc;
                } else if (wort == u"bullet") {
                    ausgeben(QStringLiteral("•"));
                } else if (wort == u"emdash") {
                    ausgeben(QStringLiteral("—"));
                } else if (wort == u"endash") {
                    ausgeben(QStringLiteral("–"));
                }
            }
        }
    }

    QStringList zeilen = aus.split(u'\n');
    for (QString& z : zeilen) {
        qsizetype e = z.size();
        while (e > 0 && z[e - 1].isSpace())
            --e;
        z.truncate(e);
    }
    static const QRegularExpression vieleUmbrueche(QStringLiteral("\n{3,}"));
    return zeilen.join(u'\n').replace(vieleUmbrueche, QStringLiteral("\n\n")).trimmed();
}

}  // namespace velmor::text_umwandeln
