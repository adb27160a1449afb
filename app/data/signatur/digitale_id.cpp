/*
 * Builds a self-signed signing identity: an RSA key pair, an X.509 certificate over it and the
 * PKCS#12 file that holds both. Data runs one way through _erstellen: the checked texts become the
 * name, name and public key become the part to be signed, the signature completes the certificate,
 * and Pfx::schreiben packs it with the private key under the password. The asynchronous entry
 * point only fixes the time and runs the same steps on a worker. No state survives a call.
 */
#include "data/signatur/digitale_id.h"

#include "kern/fehler.h"
#include "data/signatur/krypto_oids.h"
#include "data/signatur/pkcs12.h"
#include "l10n/sprache.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace velmor::digitale_id {

namespace {

Der rdn(const QString& oid, const Der& wert) { return Der::menge({Der::folge({Der::oid(oid), wert})}); }

// The end of validity: five years on, same month, day and hour, on the full
// hour; 29 February becomes 1 March in a year without it.
QDateTime gueltigBis(const QDateTime& ab) {
    // Expects `ab` in UTC, because its date and hour are relabelled as UTC unchanged: 2025-03-10
    // 14:37:20 ends at 2030-03-10 14:00:00.
    const QDate d = ab.date();
    QDate ziel(d.year() + 5, d.month(), d.day());
    if (!ziel.isValid())
        ziel = QDate(d.year() + 5, 3, 1);
    return QDateTime(ziel, QTime(ab.time().hour(), 0, 0), Qt::UTC);
}

}  // namespace

std::unique_ptr<Zufall> _zufall() { return std::make_unique<SystemZufall>(); }

GrosseZahl _zahlAus(const QByteArray& bytes) { return GrosseZahl::ausBetrag(bytes); }

Der _zeit(const QDateTime& zeit) {
    // The year is judged in UTC: 2050-01-01 00:30 at +01:00 is still 2049 and takes the UTCTime
    // form, whose two-digit year X.509 reads as 1950 to 2049.
    return zeit.toUTC().date().year() >= 2050 ? Der::zeit(zeit) : Der::utcZeit(zeit);
}

QByteArray _erstellen(const QString& name, const QString& organisation, const QString& email,
                      const QString& kennwort, const QDateTime& zeit) {
    const auto zufall = _zufall();
    return _erstellen(name, organisation, email, kennwort, zeit, *zufall);
}

QByteArray _erstellen(const QString& name, const QString& organisation, const QString& email,
                      const QString& kennwort, const QDateTime& zeit, Zufall& zufall) {
    const QString adresse = email.trimmed();
    // Checked before the slow key generation; it also means that toLatin1() below loses nothing.
    for (QChar c : adresse)
        if (c.unicode() > 0x7F)
            throw FormatFehler(sprache::tr("Die E-Mail-Adresse darf nur ASCII-Zeichen enthalten"));

    const RsaRohschluessel s = krypto::rsaErzeugen(2048);

    QList<Der> teile{rdn(oid::gemeinerName, Der::utf8Text(name.trimmed()))};
    if (!organisation.trimmed().isEmpty())
        teile.append(rdn(oid::organisation, Der::utf8Text(organisation.trimmed())));
    if (!adresse.isEmpty())
        teile.append(rdn(oid::emailAdresse, Der(22, adresse.toLatin1())));  // IA5String
    // Used as issuer and as subject, which is what makes the certificate self-issued.
    const Der dname = Der::folge(teile);

    const Der algorithmus = Der::folge({Der::oid(oid::sha256MitRsa), Der::nichts()});
    // 15 random octets plus 1 give 1 to 2^120: never zero or negative, and at most 16 octets as an
    // INTEGER, within the 20 that RFC 5280 allows.
    const GrosseZahl serie = _zahlAus(zufall.ziehen(15)).plus(GrosseZahl::ausZahl(1));
    QDateTime ab = zeit.toUTC();
    ab = ab.addMSecs(-ab.time().msec());  // to the second
    const QByteArray rsaOeffentlich = Der::folge({Der::ganzzahl(s.n), Der::ganzzahl(s.e)}).kodieren();
    // The first content octet of a BIT STRING counts its unused bits; it is 0 because the key's
    // encoding fills whole octets.
    const Der schluesselInfo = Der::folge({
        Der::folge({Der::oid(oid::rsaVerschluesselung), Der::nichts()}),
        Der(0x03, QByteArray(1, '\0') + rsaOeffentlich),
    });
    const Der erweiterungen = Der::kontext(3, {Der::folge({
        // keyUsage digitalSignature and nonRepudiation, critical
        Der::folge({Der::oid(oid::schluesselVerwendung), Der::wahr(), Der::oktette(QByteArray("\x03\x02\x06\xC0", 4))}),
        // basicConstraints: not a certification authority
        Der::folge({Der::oid(oid::basisEinschraenkungen), Der::oktette(QByteArray("\x30\x00", 2))}),
    })});
    // The version is written as 2 because X.509 counts from 0; extensions are allowed only from
    // version 3 on.
    const QByteArray tbs = Der::folge({
                                          Der::kontext(0, {Der::zahl(2)}),
                                          Der::ganzzahl(serie),
                                          algorithmus,
                                          dname,
                                          Der::folge({_zeit(ab), _zeit(gueltigBis(ab))}),
                                          dname,
                                          schluesselInfo,
                                          erweiterungen,
                                      })
                               .kodieren();
    // The signature covers exactly these octets. Reading `tbs` back below keeps them, so the
    // certificate carries the very bytes that were signed.
    const QByteArray signatur = krypto::rsaSignieren(s.n, s.e, s.d, s.p, s.q, HashArt::Sha256, tbs);
    const QByteArray zertifikat =
        Der::folge({Der::lesen(tbs), algorithmus, Der(0x03, QByteArray(1, '\0') + signatur)}).kodieren();

    // PKCS#1 fixes the order of these fields; version 0 stands for a key with two primes.
    QByteArray rsaPrivat = Der::folge({Der::zahl(0), Der::ganzzahl(s.n), Der::ganzzahl(s.e), Der::ganzzahl(s.d),
                                       Der::ganzzahl(s.p), Der::ganzzahl(s.q), Der::ganzzahl(s.dp),
                                       Der::ganzzahl(s.dq), Der::ganzzahl(s.qinv)})
                               .kodieren();
    QByteArray pkcs8 = Der::folge({Der::zahl(0), Der::folge({Der::oid(oid::rsaVerschluesselung), Der::nichts()}),
                                   Der::oktette(rsaPrivat)})
                           .kodieren();
    krypto::loeschen(rsaPrivat);
    QByteArray datei = Pfx::schreiben(kennwort, pkcs8, zertifikat, zufall);
    krypto::loeschen(pkcs8);
    return datei;
}

QFuture<QByteArray> digitaleIdErstellen(const QString& email, const QString& kennwort, const QString& name,
                                        const QString& organisation) {
    // Taken before the worker starts, so a wait for a free thread does not shift the validity.
    const QDateTime jetzt = QDateTime::currentDateTimeUtc();
    // The worker hands a failure on as the original exception, so the
    // caller's result() throws the FormatFehler itself.
    return QtConcurrent::run([email, kennwort, name, organisation, jetzt](QPromise<QByteArray>& versprechen) {
        try {
            versprechen.addResult(_erstellen(name, organisation, email, kennwort, jetzt));
        } catch (...) {
            versprechen.setException(std::current_exception());
        }
    });
}

}  // namespace velmor::digitale_id
