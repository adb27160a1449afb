/*
 * Turns print jobs and printer queries into IPP messages, posts them over HTTP and decodes what
 * comes back. IppKlient builds the attribute lists, ippAnfrage encodes them, _senden posts the
 * bytes to the address NetzDrucker::http() gives, and ippAntwortLesen decodes the body. Two
 * statuses are checked in turn: the HTTP status in _senden, then the IPP status in the calling
 * method, which words the failure. The client keeps just the network manager and a running request
 * number; after schliessen() its requests fail.
 */
#include "data/drucken/ipp.h"

#include "data/drucken/escl.h"
#include "kern/fehler.h"
#include "kern/netz.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QtEndian>

namespace velmor {

namespace {

constexpr int keinPort = -1;
constexpr int ippPort = 631;

void zahl16(QByteArray& aus, quint16 v) {
    aus.append(char(v >> 8));
    aus.append(char(v & 0xFF));
}

void zahl32(QByteArray& aus, quint32 v) {
    zahl16(aus, quint16(v >> 16));
    zahl16(aus, quint16(v & 0xFFFF));
}

// The status as the messages show it: "0x0400".
QString statusText(int status) { return QStringLiteral("0x%1").arg(status, 4, 16, QLatin1Char('0')); }

// The trimmed text of an attribute's first value, when it is a non-empty
// text.
std::optional<QString> text(const ipp::Antwort& a, const QString& name) {
    // value() gives an empty list for an unknown name. The pointer taken below points into this
    // local list, so the text is returned as a copy.
    const QList<ipp::Wert> werte = a.attribute.value(name);
    if (werte.isEmpty())
        return std::nullopt;
    const QString* t = std::get_if<QString>(&werte.first());
    if (!t || t->trimmed().isEmpty())
        return std::nullopt;
    return t->trimmed();
}

}  // namespace

QUrl NetzDrucker::http() const {
    QUrl u = uri;
    u.setScheme(uri.scheme() == QStringLiteral("ipps") ? QStringLiteral("https") : QStringLiteral("http"));
    // The port must be written out, or http would go to 80 and https to 443 instead of 631.
    u.setPort(uri.port(keinPort) == keinPort ? ippPort : uri.port());
    return u;
}

NetzDrucker NetzDrucker::mit(std::optional<bool> neueFarbe, QStringList neueFormate,
                             std::optional<QString> neuesModell, std::optional<QString> neuerName) const {
    // Colour, model and name keep their old value when the new one is absent, but the formats are
    // always replaced, even by an empty list. The address and dienst carry over, so the copy still
    // equals its source.
    return NetzDrucker{neuerName.value_or(name), uri, neuesModell ? neuesModell : modell, std::move(neueFormate),
                       neueFarbe ? neueFarbe : farbe, dienst};
}

NetzDrucker NetzDrucker::ausAdresse(const QString& text) {
    QString t = text.trimmed();
    if (!t.contains(QStringLiteral("://")))
        t.prepend(QStringLiteral("ipp://"));
    QUrl u(t, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        throw FormatFehler(QStringLiteral("Ungültige Adresse: {0}"), {text.trimmed()});
    if (u.scheme() == QStringLiteral("http"))
        u.setScheme(QStringLiteral("ipp"));
    else if (u.scheme() == QStringLiteral("https"))
        u.setScheme(QStringLiteral("ipps"));
    if (u.port(keinPort) == keinPort)
        u.setPort(ippPort);
    if (u.path().isEmpty() || u.path() == QStringLiteral("/"))
        u.setPath(QStringLiteral("/ipp/print"));
    return NetzDrucker{u.host(), u, std::nullopt, {}, std::nullopt};
}

// Must hash just what operator== compares, or equal printers would count as different keys.
size_t qHash(const NetzDrucker& d, size_t seed) { return qHash(d.uri, seed); }

namespace ipp {

QByteArray ippAnfrage(int requestId, int operation, const QList<Attribut>& operationsAttribute,
                      const QList<Attribut>& auftragsAttribute) {
    QByteArray aus;
    aus.append("\x01\x01", 2);
    zahl16(aus, quint16(operation));
    zahl32(aus, quint32(requestId));
    const auto gruppe = [&aus](char tag, const QList<Attribut>& attribute) {
        aus.append(tag);
        for (const Attribut& a : attribute)
            for (qsizetype i = 0; i < a.werte.size(); ++i) {
                aus.append(char(a.typ));
                // Further values of one attribute carry an empty name, which ties them to the
                // value before. The five names under requested-attributes go out as one named
                // value and four with name length 0.
                const QByteArray name = i == 0 ? a.name.toUtf8() : QByteArray();
                zahl16(aus, quint16(name.size()));
                aus.append(name);
                const Wert& w = a.werte[i];
                if (const qint32* z = std::get_if<qint32>(&w); z && a.typ != 0x22) {
                    zahl16(aus, 4);
                    zahl32(aus, quint32(*z));
                } else if (const bool* b = std::get_if<bool>(&w)) {
                    zahl16(aus, 1);
                    aus.append(char(*b ? 1 : 0));
                } else if (const auto* p = std::get_if<std::pair<qint32, qint32>>(&w)) {
                    zahl16(aus, 8);
                    zahl32(aus, quint32(p->first));
                    zahl32(aus, quint32(p->second));
                } else {
                    QByteArray t;
                    if (const QString* s = std::get_if<QString>(&w))
                        t = s->toUtf8();
                    else if (const QByteArray* roh = std::get_if<QByteArray>(&w))
                        t = *roh;
                    else if (z)
                        t = QByteArray::number(*z);
                    zahl16(aus, quint16(t.size()));
                    aus.append(t.first(qMin<qsizetype>(t.size(), 0xFFFF)));
                }
            }
    };
    gruppe(0x01, operationsAttribute);
    if (!auftragsAttribute.isEmpty())
        gruppe(0x02, auftragsAttribute);
    aus.append(char(0x03));
    return aus;
}

// The value holds two counted texts: language length, language, text length, text. For 00 02 64 65
// 00 03 46 6F 6F the language takes l = 2 bytes, the text length 3 is read at offset 4, and the
// text "Foo" starts at offset 6. Lengths that point past the value give an empty string.
QString _mitSprache(QByteArrayView wert) {
    if (wert.size() < 4)
        return {};
    const qsizetype l = qFromBigEndian<quint16>(wert.data());
    if (4 + l > wert.size())
        return {};
    const qsizetype t = qFromBigEndian<quint16>(wert.data() + l + 2);
    if (4 + l + t > wert.size())
        return {};
    return QString::fromUtf8(wert.sliced(l + 4, t));
}

Antwort ippAntwortLesen(const QByteArray& koerper) {
    if (koerper.size() < 8)
        throw FormatFehler(QStringLiteral("IPP-Antwort zu kurz"));
    Antwort a;
    a.status = qFromBigEndian<quint16>(koerper.constData() + 2);
    QList<Wert>* aktuell = nullptr;
    const qsizetype n = koerper.size();
    qsizetype i = 8;
    while (i < n) {
        const auto tag = quint8(koerper[i]);
        if (tag == 0x03)
            break;
        // A tag below 0x10 opens a group. Forgetting the current attribute keeps an unnamed value
        // at the group's start from being added to the last attribute of the group before.
        if (tag < 0x10) {
            ++i;
            aktuell = nullptr;
            continue;
        }
        if (i + 3 > n)
            break;
        const qsizetype nameLaenge = qFromBigEndian<quint16>(koerper.constData() + i + 1);
        if (i + 3 + nameLaenge + 2 > n)
            break;
        const QString name = QString::fromUtf8(koerper.constData() + i + 3, nameLaenge);
        const qsizetype wertLaenge = qFromBigEndian<quint16>(koerper.constData() + i + 3 + nameLaenge);
        const qsizetype start = i + 5 + nameLaenge;
        if (start + wertLaenge > n)
            break;
        const QByteArrayView roh(koerper.constData() + start, wertLaenge);
        // Moved on before decoding: the continue for a repeated name would otherwise read the same
        // value forever.
        i = start + wertLaenge;

        Wert wert;
        // The size is part of the test: an integer or boolean of the wrong length drops through to
        // raw bytes, so a reader asking for qint32 or bool finds none.
        if ((tag == 0x21 || tag == 0x23) && wertLaenge == 4)
            wert = qint32(qFromBigEndian<quint32>(roh.data()));
        else if (tag == 0x22 && wertLaenge == 1)
            wert = roh[0] != 0;
        else if (tag == 0x35 || tag == 0x36)
            wert = _mitSprache(roh);
        else if (tag >= 0x40 && tag <= 0x5F)
            wert = QString::fromUtf8(roh);
        else
            wert = roh.toByteArray();

        if (!name.isEmpty()) {
            // The first occurrence of a name wins; a repeat in a later
            // group is dropped with its additional values.
            if (a.attribute.contains(name)) {
                aktuell = nullptr;
                continue;
            }
            // This pointer into the hash holds until the next insertion, and insertions happen
            // just here, where it is replaced.
            aktuell = &a.attribute[name];
        }
        if (aktuell)
            aktuell->append(wert);
    }
    return a;
}

}  // namespace ipp

IppKlient::IppKlient() : _netz(std::make_unique<QNetworkAccessManager>()) {}

// Defined here because the header merely declares QNetworkAccessManager, and unique_ptr needs the
// full type to delete it.
IppKlient::~IppKlient() = default;

void IppKlient::schliessen() { _netz.reset(); }

QList<ipp::Attribut> IppKlient::_kopf(const NetzDrucker& drucker) {
    // The protocol wants charset and language first, in this order, so callers append behind these
    // three. The address is the ipp form, not the http one.
    return {{QStringLiteral("attributes-charset"), 0x47, {QStringLiteral("utf-8")}},
            {QStringLiteral("attributes-natural-language"), 0x48, {QStringLiteral("en")}},
            {QStringLiteral("printer-uri"), 0x45, {drucker.uri.toString()}}};
}

QString IppKlient::_kuerzen(const QString& name) {
    QString t = name;
    for (QChar& c : t)
        if (c.unicode() < 0x20)
            c = u' ';
    return t.left(200);
}

QFuture<ipp::Antwort> IppKlient::_senden(const NetzDrucker& drucker, const QByteArray& nachricht, int zeitMs) {
    // Reported through the future, so callers handle a closed client like a failed request.
    if (!_netz)
        return QtFuture::makeExceptionalFuture<ipp::Antwort>(
            std::make_exception_ptr(ZustandsFehler(QStringLiteral("Drucker nicht erreichbar"))));
    QNetworkRequest r(drucker.http());
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/ipp"));
    netz::Grenzen grenzen{.zeitMs = zeitMs,
                          .hoechstens = 1 << 20,
                          .verbindenMs = 5000,
                          .zertifikatNachsehen = [](const QString& host) { return escl::istLokaleAdresse(host); }};
    return netz::posten(*_netz, r, nachricht, grenzen)
        .then([](const netz::Antwort& a) {
            // A printer that refuses a job usually still answers 200 at the HTTP level and puts
            // its refusal in the IPP status, so callers must test that as well.
            if (a.status != 200)
                throw DruckFehler(QStringLiteral("Drucker antwortet nicht wie erwartet ({0})"),
                                  {QString::number(a.status)});
            return ipp::ippAntwortLesen(a.koerper);
        })
        .onFailed([](const FormatFehler& f) -> ipp::Antwort {
            // An answer cut off at the size limit is the printer's failure,
            // told in its own words like every other of the job.
            if (f.vorlage() == QStringLiteral("Antwort von {0} zu groß"))
                throw DruckFehler(f.vorlage(), f.argumente());
            // Other format failures, such as a body below 8 bytes from ippAntwortLesen, pass on
            // unchanged.
            throw f;
        });
}

QFuture<NetzDrucker> IppKlient::eigenschaften(const NetzDrucker& drucker, int zeitMs) {
    QList<ipp::Attribut> op = _kopf(drucker);
    op.append({QStringLiteral("requested-attributes"),
               0x44,
               {QStringLiteral("printer-name"), QStringLiteral("printer-info"), QStringLiteral("printer-make-and-model"),
                QStringLiteral("document-format-supported"), QStringLiteral("color-supported")}});
    const QByteArray nachricht = ipp::ippAnfrage(_naechsteId(), 0x000B, op);
    // The printer is captured by value because the answer arrives after this method has returned.
    return _senden(drucker, nachricht, zeitMs).then([drucker](const ipp::Antwort& a) {
        if (a.status > 0x00FF)
            throw DruckFehler(QStringLiteral("Drucker lehnt die Anfrage ab (IPP {0})"), {statusText(a.status)});
        const std::optional<QString> modell = text(a, QStringLiteral("printer-make-and-model"));
        std::optional<QString> name = text(a, QStringLiteral("printer-info"));
        // The description is preferred, then the model, then the printer's own name; with none of
        // them, mit() keeps the earlier name.
        if (!name)
            name = modell;
        if (!name)
            name = text(a, QStringLiteral("printer-name"));
        QStringList formate;
        // Lower case because pdf() and jpeg() compare exactly: "Image/JPEG" would not be found.
        for (const ipp::Wert& w : a.attribute.value(QStringLiteral("document-format-supported")))
            if (const QString* t = std::get_if<QString>(&w))
                formate.append(t->toLower());
        // Stays empty when the printer says nothing, and mit() then keeps the earlier value. A
        // first value that is no boolean fails the whole query.
        std::optional<bool> farbe;
        const QList<ipp::Wert> farbWerte = a.attribute.value(QStringLiteral("color-supported"));
        if (!farbWerte.isEmpty()) {
            const bool* b = std::get_if<bool>(&farbWerte.first());
            if (!b)
                throw FormatFehler(QStringLiteral("Drucker antwortet nicht wie erwartet ({0})"),
                                   {QStringLiteral("color-supported")});
            farbe = *b;
        }
        return drucker.mit(farbe, formate, modell, name);
    });
}

QFuture<void> IppKlient::drucken(const NetzDrucker& drucker, const QByteArray& dokument, const QString& format,
                                 bool grau, int kopien, const QString& name) {
    QList<ipp::Attribut> op = _kopf(drucker);
    op.append({QStringLiteral("requesting-user-name"), 0x42, {QStringLiteral("Velmor")}});
    op.append({QStringLiteral("job-name"), 0x42, {_kuerzen(name)}});
    op.append({QStringLiteral("document-format"), 0x49, {format}});
    QList<ipp::Attribut> auftrag;
    // With one copy and no grey the list stays empty, ippAnfrage writes no job group, and the
    // printer's own defaults apply.
    if (kopien > 1)
        auftrag.append({QStringLiteral("copies"), 0x21, {qint32(kopien)}});
    if (grau)
        auftrag.append({QStringLiteral("print-color-mode"), 0x44, {QStringLiteral("monochrome")}});
    // The document follows the end tag directly, with no length field of its own, so nothing may
    // come between them.
    const QByteArray nachricht = ipp::ippAnfrage(_naechsteId(), 0x0002, op, auftrag) + dokument;
    return _senden(drucker, nachricht, 120000).then([](const ipp::Antwort& a) {
        if (a.status <= 0x00FF)
            return;
        if (a.status == 0x040A)
            throw DruckFehler(QStringLiteral("Der Drucker kann dieses Format nicht drucken"));
        // 0x0506 says that the printer accepts no jobs, 0x0507 that it is busy; the user is told
        // the same for both.
        if (a.status == 0x0506 || a.status == 0x0507)
            throw DruckFehler(QStringLiteral("Drucker ist gerade beschäftigt"));
        throw DruckFehler(QStringLiteral("Drucker lehnt den Auftrag ab (IPP {0})"), {statusText(a.status)});
    });
}

}  // namespace velmor
