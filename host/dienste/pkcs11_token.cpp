/*
 * Lists the certificates on PKCS#11 tokens and signs with the keys beside them. Both public
 * functions load the p11-kit modules into a local Module, walk the usable tokens with jedesToken
 * and open a Sitzung on a token, whose destructor logs out and closes. Module must outlive the
 * sessions, because the function lists they call through belong to it. Signing finds its token
 * again by label and certificate bytes, as no handle survives from the listing.
 */
#include "dienste/pkcs11_token.h"

#include "data/signatur/cms.h"
#include "data/signatur/der.h"

#include <p11-kit/p11-kit.h>
#include <p11-kit/pkcs11.h>

#include <memory>
#include <vector>

namespace velmor::pkcs11 {

namespace {

// The modules p11-kit has registered, initialized for this call.
class Module {
public:
    Module() : _liste(p11_kit_modules_load_and_initialize(0)) {}
    ~Module() {
        // p11-kit returns null when loading fails; there is then nothing to release, and alle()
        // gives an empty list, so the caller sees a system without tokens.
        if (_liste)
            p11_kit_modules_finalize_and_release(_liste);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    std::vector<CK_FUNCTION_LIST*> alle() const {
        std::vector<CK_FUNCTION_LIST*> m;
        for (CK_FUNCTION_LIST** p = _liste; p && *p; ++p)
            m.push_back(*p);
        return m;
    }

private:
    CK_FUNCTION_LIST** _liste;
};

QString fehlerText(CK_RV rv) {
    switch (rv) {
    case CKR_PIN_INCORRECT:
        return QStringLiteral("PIN falsch");
    case CKR_PIN_LOCKED:
        return QStringLiteral("PIN gesperrt");
    case CKR_PIN_EXPIRED:
        return QStringLiteral("PIN abgelaufen");
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_DEVICE_REMOVED:
        return QStringLiteral("Token nicht mehr vorhanden");
    default:
        // Eight hexadecimal digits: 0x1a first becomes "CKR 0x0000001a", toUpper makes it "CKR
        // 0X0000001A", and the last replacement restores the small x.
        return QStringLiteral("CKR 0x%1").arg(qulonglong(rv), 8, 16, QLatin1Char('0')).toUpper().replace("0X", "0x");
    }
}

void pruefen(CK_RV rv) {
    if (rv != CKR_OK)
        throw TokenFehler(fehlerText(rv));
}

// A read-only session on a slot, closed (and logged out) with the object.
class Sitzung {
public:
    Sitzung(CK_FUNCTION_LIST* f, CK_SLOT_ID slot) : _f(f) {
        pruefen(_f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &_h));
        _offen = true;
    }
    ~Sitzung() {
        // Logging out needs a valid session handle and therefore comes before closing.
        if (_angemeldet)
            _f->C_Logout(_h);
        if (_offen)
            _f->C_CloseSession(_h);
    }
    Sitzung(const Sitzung&) = delete;
    Sitzung& operator=(const Sitzung&) = delete;

    void anmelden(const QString& pin) {
        QByteArray p = pin.toUtf8();
        const CK_RV rv = _f->C_Login(_h, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(p.data()), CK_ULONG(p.size()));
        p.fill('\0');
        // A token already logged in counts as success, because PKCS#11 shares the login among all
        // sessions a program has on the token. _angemeldet stays false then, so this object does
        // not end a login it did not make.
        if (rv != CKR_USER_ALREADY_LOGGED_IN)
            pruefen(rv);
        _angemeldet = rv == CKR_OK;
    }

    // The handles of the objects that match `vorlage`, at most `hoechstens`.
    std::vector<CK_OBJECT_HANDLE> suchen(std::vector<CK_ATTRIBUTE> vorlage, CK_ULONG hoechstens = 4096) {
        std::vector<CK_OBJECT_HANDLE> gefunden;
        if (_f->C_FindObjectsInit(_h, vorlage.data(), CK_ULONG(vorlage.size())) != CKR_OK)
            return gefunden;
        CK_OBJECT_HANDLE stapel[64];
        CK_ULONG anzahl = 0;
        // Handles arrive in batches of up to 64, and the limit is tested before each batch. 100
        // matches take three calls: 64, 36, then 0, which ends the loop.
        while (gefunden.size() < hoechstens && _f->C_FindObjects(_h, stapel, 64, &anzahl) == CKR_OK && anzahl > 0)
            gefunden.insert(gefunden.end(), stapel, stapel + anzahl);
        _f->C_FindObjectsFinal(_h);
        return gefunden;
    }

    // An attribute's bytes; empty when the object has none or hides it.
    QByteArray attribut(CK_OBJECT_HANDLE o, CK_ATTRIBUTE_TYPE typ, CK_ULONG hoechstens = 1 << 20) {
        CK_ATTRIBUTE a{typ, nullptr, 0};
        // First call without a buffer: the token only reports the length. The cap, 1 MiB unless
        // the caller sets another, is checked before memory is reserved, since the length comes
        // from the token.
        if (_f->C_GetAttributeValue(_h, o, &a, 1) != CKR_OK || a.ulValueLen == CK_UNAVAILABLE_INFORMATION ||
            a.ulValueLen > hoechstens)
            return {};
        QByteArray wert(qsizetype(a.ulValueLen), '\0');
        a.pValue = wert.data();
        if (_f->C_GetAttributeValue(_h, o, &a, 1) != CKR_OK)
            return {};
        wert.truncate(qsizetype(a.ulValueLen));
        return wert;
    }

    CK_SESSION_HANDLE handle() const { return _h; }

private:
    CK_FUNCTION_LIST* _f;
    CK_SESSION_HANDLE _h = 0;
    bool _offen = false;
    bool _angemeldet = false;
};

QString tokenName(const CK_TOKEN_INFO& info) {
    // The label is a fixed field of 32 bytes, filled up with blanks and without a closing null,
    // hence the explicit length. "Karte" followed by 27 blanks becomes "Karte".
    return QString::fromUtf8(reinterpret_cast<const char*>(info.label), sizeof info.label).trimmed();
}

bool pinNoetig(const CK_TOKEN_INFO& info) {
    return (info.flags & CKF_LOGIN_REQUIRED) && !(info.flags & CKF_PROTECTED_AUTHENTICATION_PATH);
}

// Calls f for the initialized tokens of the loaded modules. A module or slot that fails is
// skipped, so one broken driver does not hide the other tokens.
template <typename F>
void jedesToken(const Module& module, F&& f) {
    for (CK_FUNCTION_LIST* m : module.alle()) {
        CK_ULONG n = 0;
        if (m->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK || n == 0 || n > 256)
            continue;
        std::vector<CK_SLOT_ID> schlitze(n);
        if (m->C_GetSlotList(CK_TRUE, schlitze.data(), &n) != CKR_OK)
            continue;
        // A token pulled between the two calls makes the list shorter; one added makes the buffer
        // too small, and the call above fails.
        schlitze.resize(n);
        for (CK_SLOT_ID slot : schlitze) {
            CK_TOKEN_INFO info{};
            if (m->C_GetTokenInfo(slot, &info) != CKR_OK || !(info.flags & CKF_TOKEN_INITIALIZED))
                continue;
            f(m, slot, info);
        }
    }
}

CK_OBJECT_CLASS zertifikatKlasse = CKO_CERTIFICATE;
CK_OBJECT_CLASS schluesselKlasse = CKO_PRIVATE_KEY;

}  // namespace

QList<TokenZertifikat> zertifikate() {
    QList<TokenZertifikat> liste;
    const Module module;
    jedesToken(module, [&](CK_FUNCTION_LIST* m, CK_SLOT_ID slot, const CK_TOKEN_INFO& info) {
        try {
            Sitzung s(m, slot);
            CK_CERTIFICATE_TYPE x509 = CKC_X_509;
            for (CK_OBJECT_HANDLE z : s.suchen({{CKA_CLASS, &zertifikatKlasse, sizeof zertifikatKlasse},
                                                {CKA_CERTIFICATE_TYPE, &x509, sizeof x509}})) {
                QByteArray id = s.attribut(z, CKA_ID, 256);
                const QByteArray der = s.attribut(z, CKA_VALUE);
                if (id.isEmpty() || der.isEmpty())
                    continue;
                // Keys of a token that wants the PIN first stay hidden until
                // then: its certificates are offered, the key is looked for
                // when signing.
                const bool mitSchluessel =
                    pinNoetig(info) || !s.suchen({{CKA_CLASS, &schluesselKlasse, sizeof schluesselKlasse},
                                                  {CKA_ID, id.data(), CK_ULONG(id.size())}},
                                                 1)
                                            .empty();
                if (mitSchluessel)
                    liste.append({der, id, tokenName(info), pinNoetig(info)});
            }
        } catch (const TokenFehler&) {
            // A token that will not open a session offers nothing.
        }
    });
    return liste;
}

QByteArray signieren(const TokenZertifikat& zertifikat, const QString& pin, bool rsa, const QByteArray& signiert) {
    const Module module;
    std::optional<QByteArray> signatur;
    std::optional<TokenFehler> fehler;
    jedesToken(module, [&](CK_FUNCTION_LIST* m, CK_SLOT_ID slot, const CK_TOKEN_INFO& info) {
        // jedesToken offers no early stop, so a result or a failure turns the remaining calls into
        // plain returns. After a wrong PIN no further token is tried. The label only narrows the
        // choice, as two tokens may bear the same one.
        if (signatur || fehler || tokenName(info) != zertifikat.token)
            return;
        try {
            Sitzung s(m, slot);
            CK_CERTIFICATE_TYPE x509 = CKC_X_509;
            bool traegtZertifikat = false;
            for (CK_OBJECT_HANDLE z :
                 s.suchen({{CKA_CLASS, &zertifikatKlasse, sizeof zertifikatKlasse},
                           {CKA_CERTIFICATE_TYPE, &x509, sizeof x509},
                           {CKA_ID, const_cast<char*>(zertifikat.id.data()), CK_ULONG(zertifikat.id.size())}}))
                traegtZertifikat = traegtZertifikat || s.attribut(z, CKA_VALUE) == zertifikat.der;
            // Checked before logging in, so that the PIN goes only to a token that holds this very
            // certificate and no failed attempt is counted on another.
            if (!traegtZertifikat)
                return;
            if (pinNoetig(info))
                s.anmelden(pin);
            // Must follow the login: private keys are usually invisible before it.
            const std::vector<CK_OBJECT_HANDLE> schluessel =
                s.suchen({{CKA_CLASS, &schluesselKlasse, sizeof schluesselKlasse},
                          {CKA_ID, const_cast<char*>(zertifikat.id.data()), CK_ULONG(zertifikat.id.size())}},
                         1);
            if (schluessel.empty())
                throw TokenFehler(QStringLiteral("Kein privater Schlüssel zum Zertifikat"));
            // RSA: the token pads a DigestInfo we build; EC: it signs the
            // hash. Both are the mechanisms nearly every token offers.
            const QByteArray hash = cms::sha256(signiert);
            QByteArray eingabe = rsa ? QByteArray::fromHex("3031300d060960864801650304020105000420") + hash : hash;
            CK_MECHANISM verfahren{rsa ? CKM_RSA_PKCS : CKM_ECDSA, nullptr, 0};
            pruefen(m->C_SignInit(s.handle(), &verfahren, schluessel.front()));
            CK_ULONG laenge = 0;
            // With no output buffer C_Sign only reports the length and leaves the operation open,
            // so the second call needs no new C_SignInit.
            pruefen(m->C_Sign(s.handle(), reinterpret_cast<CK_BYTE*>(eingabe.data()), CK_ULONG(eingabe.size()),
                              nullptr, &laenge));
            if (laenge == 0 || laenge > 4096)
                throw TokenFehler(fehlerText(CKR_GENERAL_ERROR));
            QByteArray wert(qsizetype(laenge), '\0');
            pruefen(m->C_Sign(s.handle(), reinterpret_cast<CK_BYTE*>(eingabe.data()), CK_ULONG(eingabe.size()),
                              reinterpret_cast<CK_BYTE*>(wert.data()), &laenge));
            wert.truncate(qsizetype(laenge));
            if (!rsa) {
                // r and s side by side, each half the length.
                const qsizetype h = wert.size() / 2;
                // A P-256 key gives 64 bytes, 32 for r and 32 for s. CMS wants them as a DER
                // sequence of two integers.
                wert = Der::folge({Der::ganzzahl(GrosseZahl::ausBetrag(wert.first(h))),
                                   Der::ganzzahl(GrosseZahl::ausBetrag(wert.sliced(h)))})
                           .kodieren();
            }
            signatur = wert;
        } catch (const TokenFehler& f) {
            fehler = f;
        }
    });
    if (fehler)
        throw *fehler;
    // Neither result nor failure means that no usable token has both the label and the
    // certificate, for instance because it was pulled after the listing.
    if (!signatur)
        throw TokenFehler(QStringLiteral("Token nicht mehr vorhanden"));
    return *signatur;
}

}  // namespace velmor::pkcs11
