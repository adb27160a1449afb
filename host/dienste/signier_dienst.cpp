/*
 * Answers the channel's calls to list token certificates, make CMS signatures and check them. A
 * signing call that brings PFX bytes is served through OpenSSL, any other through the token whose
 * certificate has the given fingerprint, after a PIN dialog where one is needed. Both ways build a
 * cms::Signierer that signs the bytes handed to it and pass it to cms::cmsSignierenMit, while
 * checking rests on OpenSSL's verification. OpenSSL's error queue is shared state: it is emptied
 * before the work, so that systemText does not report an older failure.
 */
#include "dienste/signier_dienst.h"

#include "data/signatur/cms.h"
#include "data/signatur/krypto.h"
#include "data/signatur/krypto_oids.h"
#include "data/signatur/x509.h"
#include "dienste/pkcs11_token.h"
#include "l10n/sprache.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <optional>

// OpenSSL's stack macros name the certificate type unqualified; inside our
// namespace that would be our own certificate class.
namespace {
::X509* zertifikatAn(STACK_OF(X509) * stapel, int i) { return sk_X509_value(stapel, i); }
void zertifikateFrei(STACK_OF(X509) * stapel) { sk_X509_pop_free(stapel, X509_free); }
}  // namespace

namespace velmor {

namespace {

template <typename T, void (*frei)(T*)>
struct Frei {
    void operator()(T* p) const { frei(p); }
};
using BioZeiger = std::unique_ptr<BIO, Frei<BIO, BIO_free_all>>;
using CmsZeiger = std::unique_ptr<CMS_ContentInfo, Frei<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StoreZeiger = std::unique_ptr<X509_STORE, Frei<X509_STORE, X509_STORE_free>>;
using KontextZeiger = std::unique_ptr<X509_STORE_CTX, Frei<X509_STORE_CTX, X509_STORE_CTX_free>>;
using Pkcs12Zeiger = std::unique_ptr<PKCS12, Frei<PKCS12, PKCS12_free>>;
using SchluesselZeiger = std::unique_ptr<EVP_PKEY, Frei<EVP_PKEY, EVP_PKEY_free>>;
using ZertZeiger = std::unique_ptr<::X509, Frei<::X509, X509_free>>;
using SignierKontextZeiger = std::unique_ptr<EVP_MD_CTX, Frei<EVP_MD_CTX, EVP_MD_CTX_free>>;

using StapelZeiger = std::unique_ptr<STACK_OF(X509), Frei<STACK_OF(X509), zertifikateFrei>>;

// OpenSSL's reason for the last failure, as the channel's system text;
// the queue is emptied.
QString systemText() {
    // The newest entry is read, and 0 means an empty queue, which gives the fixed text below.
    // Where OpenSSL knows no reason string for the code, the formatted error text stands in.
    const unsigned long code = ERR_peek_last_error();
    QString text;
    if (code != 0) {
        char puffer[256];
        ERR_error_string_n(code, puffer, sizeof puffer);
        const char* grund = ERR_reason_error_string(code);
        text = QString::fromUtf8(grund ? grund : puffer);
    } else {
        text = QStringLiteral("0x00000000");
    }
    ERR_clear_error();
    return text;
}

QByteArray derVon(::X509* z) {
    unsigned char* roh = nullptr;
    const int n = i2d_X509(z, &roh);
    if (n <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char*>(roh), n);
    OPENSSL_free(roh);
    return der;
}

// A fixed text of the channel with the system's reason in place of {0}.
QString mitGrund(const QString& vorlage, const QString& grund) {
    return QString(vorlage).replace(QStringLiteral("{0}"), grund);
}

// A CMS signature names its key as RSA or ECDSA. A certificate whose key
// is of any other kind (RSA-PSS, Ed25519, DSA) is refused before signing:
// signed anyway and labelled as one of the two, it would make a signature
// no checker accepts. The message when refused, else none.
std::optional<QString> schluesselartFehlt(const X509& zertifikat) {
    const QString art = zertifikat.schluesselAlgorithmus();
    if (art == oid::rsaVerschluesselung || art == oid::ecOeffentlich)
        return std::nullopt;
    return mitGrund(QStringLiteral("Schlüsselart {0} wird nicht unterstützt"), art);
}

// A chain to a trusted root says who holds the key, not that the key may
// sign documents: a certificate whose key usage names neither digital
// signatures nor non-repudiation is not trusted for one. Without the
// extension the key is unrestricted.
bool zumSignieren(::X509* z) {
    // OpenSSL returns UINT32_MAX when the extension is absent. A key meant for key encipherment
    // only has 0x20; masked with 0x80 | 0x40 that leaves 0, so it is not trusted.
    const uint32_t nutzung = X509_get_key_usage(z);
    return nutzung == UINT32_MAX || (nutzung & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
}

// The BIO reads straight from b without copying, so the array must outlive it; the callers keep
// theirs in named local variables.
BioZeiger speicherBio(const QByteArray& b) { return BioZeiger(BIO_new_mem_buf(b.constData(), int(b.size()))); }

KanalWert eintrag(const pkcs11::TokenZertifikat& z) {
    QString name, aussteller, bis;
    try {
        const X509 zertifikat(z.der);
        name = zertifikat.name();
        aussteller = zertifikat.ausstellerName();
        if (zertifikat.gueltigBis())
            bis = zertifikat.gueltigBis()->toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
    } catch (...) {
        // Listed by what the token says; the fields stay empty.
    }
    // The SHA-1 of the raw bytes needs no parsing, so even an unreadable certificate has the
    // fingerprint by which _signieren finds it again.
    return KanalWert::Karte{
        {"name", name},
        {"aussteller", aussteller},
        {"gueltigBis", bis},
        {"fingerabdruck",
         QString::fromLatin1(QCryptographicHash::hash(z.der, QCryptographicHash::Sha1).toHex().toUpper())},
    };
}

// The thumbprint as bytes: pairs of hexadecimal digits from the start, a
// trailing single one ignored.
QByteArray fingerabdruckBytes(const QString& text) {
    // "AB12C" has five characters, 5 - 5 % 2 = 4, so "AB12" remains and gives the two bytes AB 12.
    // An empty text gives no bytes, which _signieren treats as not found.
    const QString gerade = text.left(text.size() - text.size() % 2);
    return QByteArray::fromHex(gerade.toLatin1());
}

// The PIN of a token, asked in a window-modal dialog of the host; the
// answer arrives later, none when the user cancels.
void pinErfragen(QWidget* fenster, const QString& token, std::function<void(std::optional<QString>)> weiter) {
    // The dialog deletes itself when closed, and the function returns while it is still open, so
    // whatever weiter needs must be captured by value.
    auto* dialog = new QDialog(fenster);
    dialog->setObjectName(QStringLiteral("pin_dialog"));
    dialog->setWindowTitle(sprache::tr("PIN eingeben"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(fenster ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(sprache::tr("PIN für „{0}“", {token}), dialog));
    auto* feld = new QLineEdit(dialog);
    feld->setObjectName(QStringLiteral("pin_eingabe"));
    feld->setEchoMode(QLineEdit::Password);
    layout->addWidget(feld);
    auto* knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    knoepfe->button(QDialogButtonBox::Ok)->setText(sprache::tr("Signieren"));
    knoepfe->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("pin_ok"));
    knoepfe->button(QDialogButtonBox::Cancel)->setText(sprache::tr("Abbrechen"));
    layout->addWidget(knoepfe);
    QObject::connect(knoepfe, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(knoepfe, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The flag lets weiter run once at most, since a channel call gets one reply: std::exchange
    // yields false the first time and true afterwards.
    auto beantwortet = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog, [=](int ergebnis) {
        if (std::exchange(*beantwortet, true))
            return;
        if (ergebnis == QDialog::Accepted) {
            QString pin = feld->text();
            // Signing happens inside weiter, so the local PIN may be overwritten only after it
            // returns; the input field is emptied beforehand.
            feld->clear();
            weiter(pin);
            pin.fill(u'\0');
        } else {
            weiter(std::nullopt);
        }
    });
    dialog->open();
    feld->setFocus();
}

}  // namespace

SignierDienst::SignierDienst(QWidget* fenster) : _fenster(fenster) {}

void SignierDienst::behandeln(const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe) {
    // Listing takes no argument and is therefore dispatched before the check for a map. An unknown
    // method without a map is answered with "Keine Angaben"; with one it is reported as not
    // implemented.
    if (aufruf.methode == u"zertifikate")
        return _zertifikate(rueckgabe);
    if (!aufruf.argument.als<KanalWert::Karte>())
        return rueckgabe.fehler(fehlerCode, QStringLiteral("Keine Angaben"));
    if (aufruf.methode == u"signieren")
        return _signieren(aufruf.argument, rueckgabe);
    if (aufruf.methode == u"pruefen")
        return _pruefen(aufruf.argument, rueckgabe);
    rueckgabe.nichtImplementiert();
}

void SignierDienst::_zertifikate(const KanalRueckgabe& rueckgabe) {
    KanalWert::Liste liste;
    for (const pkcs11::TokenZertifikat& z : pkcs11::zertifikate())
        liste.push_back(eintrag(z));
    rueckgabe.erfolg(liste);
}

void SignierDienst::_signieren(const KanalWert& argument, const KanalRueckgabe& rueckgabe) {
    if (!argument.bytes(QStringLiteral("pfx")).isEmpty())
        return _mitDatei(argument, rueckgabe);
    // The modules are loaded again and the certificates listed anew, so one whose token was pulled
    // since the last listing is not found.
    const QByteArray gesucht = fingerabdruckBytes(argument.text(QStringLiteral("fingerabdruck")));
    std::optional<pkcs11::TokenZertifikat> gefunden;
    if (!gesucht.isEmpty())
        for (const pkcs11::TokenZertifikat& z : pkcs11::zertifikate())
            if (QCryptographicHash::hash(z.der, QCryptographicHash::Sha1) == gesucht) {
                gefunden = z;
                break;
            }
    if (!gefunden)
        return rueckgabe.fehler(fehlerCode, QStringLiteral("Zertifikat nicht gefunden"));

    const QByteArray daten = argument.bytes(QStringLiteral("daten"));
    const bool pades = argument.wahrheit(QStringLiteral("pades"));
    const pkcs11::TokenZertifikat z = *gefunden;
    // Everything is captured by value, since with a PIN the lambda runs from the dialog after this
    // method has returned. Its try block has to sit inside for the same reason: no handler of this
    // method is left on the stack by then.
    const auto signieren = [z, daten, pades, rueckgabe](const QString& pin) {
        try {
            const X509 zertifikat(z.der);
            if (const std::optional<QString> fehlt = schluesselartFehlt(zertifikat))
                return rueckgabe.fehler(fehlerCode, *fehlt);
            const bool rsa = zertifikat.schluesselAlgorithmus() == oid::rsaVerschluesselung;
            const cms::Signierer signierer{rsa, [&](const QByteArray& signiert) {
                                               return pkcs11::signieren(z, pin, rsa, signiert);
                                           }};
            const QByteArray ergebnis = cms::cmsSignierenMit(daten, zertifikat, {}, signierer, pades);
            rueckgabe.erfolg(KanalWert::Karte{{"cms", ergebnis}, {"name", zertifikat.name()}});
        } catch (const pkcs11::TokenFehler& f) {
            // TokenFehler derives from std::runtime_error and must be caught before
            // std::exception, or its own message would never be used.
            rueckgabe.fehler(fehlerCode, mitGrund(QStringLiteral("Privater Schlüssel nicht verfügbar: {0}"), f.text()));
        } catch (const std::exception& f) {
            rueckgabe.fehler(fehlerCode,
                             mitGrund(QStringLiteral("Signieren fehlgeschlagen: {0}"), QString::fromUtf8(f.what())));
        }
    };
    // The empty PIN is a mere placeholder here, as pkcs11::signieren logs in only when the token
    // needs a PIN.
    if (!z.pinNoetig)
        return signieren(QString());
    pinErfragen(_fenster, z.token, [signieren, rueckgabe](std::optional<QString> pin) {
        if (!pin)
            return rueckgabe.fehler(fehlerCode, QStringLiteral("PIN-Eingabe abgebrochen"));
        signieren(*pin);
    });
}

void SignierDienst::_mitDatei(const KanalWert& argument, const KanalRueckgabe& rueckgabe) {
    // Files the application's own reader refuses come here: older
    // encryptions need OpenSSL's legacy provider beside the default one.
    static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
    (void)legacy;
    // Comes after the provider is loaded: a system without it leaves an entry that could otherwise
    // be reported as the file's fault.
    ERR_clear_error();
    const QByteArray pfx = argument.bytes(QStringLiteral("pfx"));
    QByteArray kennwort = argument.text(QStringLiteral("kennwort")).toUtf8();
    BioZeiger bio = speicherBio(pfx);
    Pkcs12Zeiger p12(d2i_PKCS12_bio(bio.get(), nullptr));
    EVP_PKEY* schluesselRoh = nullptr;
    ::X509* zertRoh = nullptr;
    STACK_OF(X509)* weitereRoh = nullptr;
    const bool gelesen = p12 && PKCS12_parse(p12.get(), kennwort.constData(), &schluesselRoh, &zertRoh, &weitereRoh);
    // Overwritten at once, as no step after the parse needs the password. Bytes that are no
    // PKCS#12 structure leave p12 null, and the parse is skipped.
    kennwort.fill('\0');
    // The raw pointers go into owners before the first return, so each way out frees them.
    SchluesselZeiger schluessel(schluesselRoh);
    ZertZeiger zert(zertRoh);
    StapelZeiger weitere(weitereRoh);
    if (!gelesen)
        return rueckgabe.fehler(fehlerCode, mitGrund(QStringLiteral("PFX-Datei nicht lesbar (Kennwort falsch?): {0}"), systemText()));
    if (!schluessel || !zert)
        return rueckgabe.fehler(fehlerCode, QStringLiteral("Kein Zertifikat mit privatem Schlüssel in der PFX-Datei"));
    try {
        const X509 zertifikat(derVon(zert.get()));
        if (const std::optional<QString> fehlt = schluesselartFehlt(zertifikat))
            return rueckgabe.fehler(fehlerCode, *fehlt);
        // The file pairs key and certificate by an id of its own; a key
        // that is not the certificate's would sign in its name in vain.
        if (X509_check_private_key(zert.get(), schluessel.get()) != 1) {
            ERR_clear_error();
            return rueckgabe.fehler(fehlerCode, QStringLiteral("Kein privater Schlüssel zum Zertifikat"));
        }
        QList<X509> kette;
        for (int i = 0; weitere && i < sk_X509_num(weitere.get()); ++i)
            kette.append(X509(derVon(zertifikatAn(weitere.get(), i))));
        const bool rsa = zertifikat.schluesselAlgorithmus() == oid::rsaVerschluesselung;
        const cms::Signierer signierer{rsa, [&](const QByteArray& signiert) {
                                           // The callback gets the bytes to be signed, not their
                                           // hash; EVP_DigestSign hashes them with SHA-256 itself.
                                           // Called without an output buffer it gives the largest
                                           // possible length, then the second call signs. For EC
                                           // keys the result is already a DER sequence, so nothing
                                           // is rebuilt as on the token path.
                                           SignierKontextZeiger k(EVP_MD_CTX_new());
                                           size_t laenge = 0;
                                           if (!k ||
                                               EVP_DigestSignInit(k.get(), nullptr, EVP_sha256(), nullptr,
                                                                  schluessel.get()) != 1 ||
                                               EVP_DigestSign(k.get(), nullptr, &laenge,
                                                              reinterpret_cast<const unsigned char*>(signiert.data()),
                                                              size_t(signiert.size())) != 1)
                                               throw std::runtime_error(systemText().toStdString());
                                           QByteArray wert(qsizetype(laenge), '\0');
                                           if (EVP_DigestSign(k.get(), reinterpret_cast<unsigned char*>(wert.data()),
                                                              &laenge,
                                                              reinterpret_cast<const unsigned char*>(signiert.data()),
                                                              size_t(signiert.size())) != 1)
                                               throw std::runtime_error(systemText().toStdString());
                                           // An EC signature varies in length: for P-256 the first
                                           // call announces at most 72 bytes, while 70 or 71 are
                                           // common.
                                           wert.truncate(qsizetype(laenge));
                                           return wert;
                                       }};
        const QByteArray ergebnis = cms::cmsSignierenMit(argument.bytes(QStringLiteral("daten")), zertifikat, kette,
                                                         signierer, argument.wahrheit(QStringLiteral("pades")));
        rueckgabe.erfolg(KanalWert::Karte{{"cms", ergebnis}, {"name", zertifikat.name()}});
    } catch (const std::exception& f) {
        rueckgabe.fehler(fehlerCode, mitGrund(QStringLiteral("Signieren fehlgeschlagen: {0}"), QString::fromUtf8(f.what())));
    }
}

// Reports two independent answers: gueltig says that the signature fits the data, vertraut that
// the signer's certificate leads to a root the system trusts and may sign. Altered data with a
// good certificate give false and true, a self-signed certificate over intact data usually true
// and false. A bad signature is still a successful reply, with the reason in "fehler".
void SignierDienst::_pruefen(const KanalWert& argument, const KanalRueckgabe& rueckgabe) {
    ERR_clear_error();
    const QByteArray cmsBytes = argument.bytes(QStringLiteral("cms"));
    const QByteArray daten = argument.bytes(QStringLiteral("daten"));
    bool gueltig = false, vertraut = false;
    QString name, aussteller, fehler;
    BioZeiger cmsBio = speicherBio(cmsBytes);
    CmsZeiger inhalt(cmsBytes.isEmpty() ? nullptr : d2i_CMS_bio(cmsBio.get(), nullptr));
    StoreZeiger store(X509_STORE_new());
    X509_STORE_set_default_paths(store.get());
    if (inhalt) {
        BioZeiger datenBio = speicherBio(daten);
        // CMS_BINARY keeps OpenSSL from converting line ends, which would change the signed bytes.
        // The second flag leaves the chain out of this result; it is judged separately below.
        gueltig = CMS_verify(inhalt.get(), nullptr, store.get(), datenBio.get(), nullptr,
                             CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    }
    // The reason is read here, before the chain check can add entries of its own.
    if (!gueltig)
        fehler = mitGrund(QStringLiteral("Signatur ungültig: {0}"), systemText());
    if (inhalt) {
        // alle is owned, while signer and later signerZert are only borrowed, from inhalt and
        // alle. Both owners must live until the chain is checked.
        StapelZeiger alle(CMS_get1_certs(inhalt.get()));
        STACK_OF(CMS_SignerInfo)* signer = CMS_get0_SignerInfos(inhalt.get());
        ::X509* signerZert = nullptr;
        if (signer && sk_CMS_SignerInfo_num(signer) > 0) {
            // Only the first signer is looked at. Its entry names the certificate by issuer and
            // serial number or by key id, and the comparison gives 0 on a match.
            CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signer, 0);
            for (int i = 0; alle && i < sk_X509_num(alle.get()) && !signerZert; ++i)
                if (CMS_SignerInfo_cert_cmp(si, zertifikatAn(alle.get(), i)) == 0)
                    signerZert = zertifikatAn(alle.get(), i);
        }
        if (signerZert) {
            try {
                const X509 z(derVon(signerZert));
                name = z.name();
                aussteller = z.ausstellerName();
            } catch (...) {
            }
            KontextZeiger kontext(X509_STORE_CTX_new());
            // The certificates inside the CMS serve as untrusted links of the chain, so a root
            // sent along does not make itself trusted. The chain is checked for the present time,
            // so an expired signer certificate gives false.
            if (kontext && X509_STORE_CTX_init(kontext.get(), store.get(), signerZert, alle.get()) == 1)
                vertraut = X509_verify_cert(kontext.get()) == 1 && zumSignieren(signerZert);
        }
    }
    // A failed chain check may leave entries; they must not reach a later call on this thread.
    ERR_clear_error();
    rueckgabe.erfolg(KanalWert::Karte{{"gueltig", gueltig},
                                      {"vertraut", vertraut},
                                      {"name", name},
                                      {"aussteller", aussteller},
                                      {"fehler", fehler}});
}

}  // namespace velmor
