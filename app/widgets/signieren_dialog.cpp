// The certificate signing dialog and its title prompt for profiles.

#include "data/signieren/signatur_dienst.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "widgets/datei_dialoge.h"
#include "widgets/dialog_bau.h"
#include "widgets/meldungsleiste.h"
#include "widgets/schalter.h"
#include "widgets/signatur_vorschau.h"
#include "widgets/symbole.h"
#include "widgets/unterschrift_dialog.h"
#include "widgets/werkzeug_dialoge.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace velmor::werkzeug_dialoge {

// Offered in this order in the dialog's menu of services. The first is the default when the last
// signing used none, so the list must not be empty.
const QStringList zeitstempelDienste{
    QStringLiteral("http://timestamp.digicert.com"),
    QStringLiteral("http://timestamp.sectigo.com"),
    QStringLiteral("http://time.certum.pl"),
    QStringLiteral("https://freetsa.org/tsr"),
};

namespace {

// A validity end (year-month-day) in the language's short form; a text of
// another form as it stands.
QString bisText(const QString& tag) {
    // Only the day matters. Noon keeps the moment well away from midnight, where a small shift in
    // time would show a neighbouring day.
    const QDate datum = QDate::fromString(tag, Qt::ISODate);
    return datum.isValid() ? sprache::datumText(QDateTime(datum, QTime(12, 0)), false) : tag;
}

// Whether a reason is the default reason of any interface language.
bool istStandardGrund(const QString& grund) {
    // The German text is also the key under which the tables hold its translations. The comparison
    // is exact: a default that the user extended by a word counts as the user's own reason.
    const QString standard = QStringLiteral("Freigabe");
    if (grund == standard)
        return true;
    for (const QString& code : sprache::tabellenCodes())
        if (sprache::eintrag(code, standard) == grund)
            return true;
    return false;
}

// The dialog's whole state; every control changes it and then rebuilds the
// content, except the texts the preview shows, which only repaint it.
class SignierenDialog : public QDialog {
public:
    SignierenDialog(QWidget* eltern, SignierenEingaben eingaben);
    // The answer as it stands now, put together from the members and not from the widgets, which a
    // rebuild replaces.
    SignierenWahl wahl() const;

private:
    // A key file held in memory. It serves digital IDs as well as files picked from disk; _idPfad
    // tells the two apart.
    struct Datei {
        QByteArray daten;
        QString name;
    };

    const SpeicherZertifikat* _zert() const;
    // The style with the two texts as typed. Use this wherever a style leaves the dialog or
    // reaches the preview, since _stil alone may hold older texts.
    SignaturStil _stilJetzt() const { return _stil.kopie({.nameText = _nameText, .zusatz = _zusatz}); }
    // Reads the chosen key file with the password typed: on success its
    // certificate's name is the signer's; when the file refuses the
    // password, the reason stands beside the password field. Other
    // failures are left to the signing, as a key only the host reads.
    bool _kennwortPruefen();
    void accept() override;
    void _idWaehlen(const DigitaleIdEintrag& id);
    // Everything of an earlier answer, as it was chosen and typed.
    void _wiederherstellen(const SignierenWahl& w);
    QString _auswahl() const;
    VorschauDaten _vorschauDaten() const;
    QString _vorschauName(const SpeicherZertifikat* z) const;

    void _bauen();
    QWidget* _inhalt();
    void _aussehen(QVBoxLayout* spalte, QWidget* eltern);
    QLineEdit* _feld(QWidget* eltern, const QString& name, const QString& beschriftung, QString& wert,
                     bool vorschau);
    void _schalter(QVBoxLayout* spalte, QWidget* eltern, const QString& name, const QString& titel,
                   const QString& untertitel, bool& wert);

    void _dateiWaehlen();
    void _idNeu();
    void _grafikWaehlen(SignaturGrafik grafik, bool andere);
    void _profilWaehlen(const SignaturProfil& profil);
    void _profilSpeichern();
    void _profilLoeschen();
    void _profileSichern();

    // The dialog's own copy of the input. Its IDs and profiles change while the dialog is open, so
    // its lists are not always those it was opened with.
    SignierenEingaben _e;
    // The choice of a key rests on three members. A set _datei outranks _fingerabdruck, which may
    // keep its old value meanwhile, and _idPfad is set only together with _datei, when the key is
    // a digital ID.
    std::optional<QString> _fingerabdruck;
    std::optional<QString> _idPfad;
    std::optional<Datei> _datei;
    bool _pades = true;
    bool _zertifizieren = false;
    // The signer's name read from the key file with its password, and why
    // the password did not open it.
    std::optional<QString> _dateiName;
    QString _kennwortFehler;
    bool _zeitstempel = false;
    bool _sichtbar = true;
    SignaturStil _stil;
    std::optional<QString> _profilTitel;
    // Each text is written by its input field on every change. _dienst keeps its address while the
    // timestamp is switched off, so switching it on again brings the address back.
    QString _kennwort, _grund, _ort, _dienst, _nameText, _zusatz;
    // Taken once when the dialog is made, so the time in the preview stands still while the user
    // types.
    const QDateTime _zeit = QDateTime::currentDateTime();

    QScrollArea* _rolle = nullptr;
    QPushButton* _ok = nullptr;
    // Points into the current content of the scroll area and is null while the signature is
    // invisible or the content is being built, so callbacks test it first.
    SignaturVorschau* _vorschau = nullptr;
};

// Fills the state in rising priority: defaults, then what the last signing used, then the complete
// earlier answer if there is one. The widgets come after that, so the first content already shows
// the final values.
SignierenDialog::SignierenDialog(QWidget* eltern, SignierenEingaben eingaben)
    : QDialog(eltern), _e(std::move(eingaben)) {
    setObjectName(QStringLiteral("signieren"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(sprache::tr("Digital signieren"));
    if (!_e.zertifikate.isEmpty())
        _fingerabdruck = _e.zertifikate.first().fingerabdruck;
    else if (!_e.ids.isEmpty())
        _idWaehlen(_e.ids.first());
    const std::optional<LetzteSignatur>& l = _e.letzte;
    // The default reason kept from a signing in another language is still
    // the default: it is shown in this one.
    _grund = l && !istStandardGrund(l->grund) ? l->grund : sprache::tr("Freigabe");
    // Without an earlier signing, PAdES is on, the timestamp is off and the place is empty.
    _ort = l ? l->ort : QString();
    _pades = l ? l->pades : true;
    _zeitstempel = l && !l->zeitstempel.isEmpty();
    // When no service was used last time, the first known address waits in the field for the
    // switch to be turned on.
    _dienst = _zeitstempel ? l->zeitstempel : zeitstempelDienste.first();
    _stil = l ? l->stil : SignaturStil{};
    _nameText = _stil.nameText;
    _zusatz = _stil.zusatz;
    if (_e.vorher)
        _wiederherstellen(*_e.vorher);

    QVBoxLayout* layout = dialog_bau::ueberschrift(this, sprache::tr("Digital signieren"));
    _rolle = new QScrollArea(this);
    _rolle->setWidgetResizable(true);
    _rolle->setFrameShape(QFrame::NoFrame);
    _rolle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rolle->setMinimumWidth(500);
    _rolle->setMinimumHeight(200);
    layout->addWidget(_rolle, 1);
    // _bauen enables or disables this button, so it has to exist before the first call.
    _ok = dialog_bau::betonteKnoepfe(this, layout, QStringLiteral("signieren"), sprache::tr("Signieren …"));
    _bauen();
    // Tall enough to show the preview without scrolling where the screen
    // allows it.
    const int hoehe = eltern && eltern->screen() ? eltern->screen()->availableGeometry().height() - 80 : 900;
    // An available height of 768 gives 688, and one of 1080 gives 1000, cut to 980. Below 640 the
    // height stays at 560, and without a screen to ask it is 900.
    dialog_bau::groesseSetzen(this, {560, std::clamp(hoehe, 560, 980)});
}

// The chosen certificate of the store, or null when a key file is chosen, nothing is chosen, or
// the fingerprint is not in the list, as can happen with one from an earlier answer. The pointer
// refers into _e.zertifikate.
const SpeicherZertifikat* SignierenDialog::_zert() const {
    if (_datei || !_fingerabdruck)
        return nullptr;
    for (const SpeicherZertifikat& z : _e.zertifikate)
        if (z.fingerabdruck == *_fingerabdruck)
            return &z;
    return nullptr;
}

void SignierenDialog::_wiederherstellen(const SignierenWahl& w) {
    // An answer with neither a key file nor a fingerprint leaves the preselection of the
    // constructor in place.
    if (w.pfx) {
        _datei = Datei{*w.pfx, w.dateiName};
        _idPfad = w.idPfad;
    } else if (w.fingerabdruck) {
        _fingerabdruck = w.fingerabdruck;
        _datei.reset();
        _idPfad.reset();
    }
    // The answer carries the password but not the name read with it, so the name has to be read
    // again.
    _dateiName.reset();
    _kennwortFehler.clear();
    _kennwort = w.kennwort;
    _grund = w.grund;
    _ort = w.ort;
    _pades = w.pades;
    // A document that has been signed since the earlier answer can no longer be certified, so the
    // wish is dropped here.
    _zertifizieren = w.zertifizieren && !_e.schonSigniert;
    _zeitstempel = !w.zeitstempel.isEmpty();
    // An empty address only means that no timestamp was wanted; the address already in _dienst
    // stays as the suggestion.
    if (_zeitstempel)
        _dienst = w.zeitstempel;
    _sichtbar = w.sichtbar;
    _stil = w.stil;
    _nameText = w.stil.nameText;
    _zusatz = w.stil.zusatz;
    _profilTitel = w.profilTitel;
}

// Leaves the password alone, because the callers differ: a click on a listed ID clears it, a newly
// made ID brings its own. Both have to rebuild the content afterwards.
void SignierenDialog::_idWaehlen(const DigitaleIdEintrag& id) {
    _idPfad = id.datei;
    _datei = Datei{id.daten, id.name};
    _dateiName.reset();
    _kennwortFehler.clear();
}

// The key of the chosen row, which _inhalt compares with the key it gives each row, so both must
// form it alike. The path is asked first, because a digital ID has a _datei too and would
// otherwise pass for a file from disk.
QString SignierenDialog::_auswahl() const {
    if (_idPfad)
        return QStringLiteral("#id:") + *_idPfad;
    if (_datei)
        return QStringLiteral("#pfx");
    return _fingerabdruck.value_or(QString());
}

// Goes from the surest source to the weakest: the store's certificate, the name read with the
// password, the listed name of a digital ID, and at last a placeholder text.
QString SignierenDialog::_vorschauName(const SpeicherZertifikat* z) const {
    if (z)
        return z->name;
    if (_dateiName)
        return *_dateiName;
    // A digital ID is listed by its certificate's name; a key file chosen
    // from disk has only its file name until its password opens it, and
    // a file name is no signer.
    if (_datei && _idPfad)
        return _datei->name;
    return sprache::tr("Name aus Zertifikat");
}

// Collects what the preview needs from the present state, so a caller has to change the members
// first. The issuer is known only for a certificate of the store and is empty for a key file.
VorschauDaten SignierenDialog::_vorschauDaten() const {
    const SpeicherZertifikat* z = _zert();
    return {.stil = _stilJetzt(),
            .name = _vorschauName(z),
            .zeit = _zeit,
            .grund = _grund,
            .ort = _ort,
            .aussteller = z ? z->aussteller : QString()};
}

// At most one of fingerabdruck and pfx is set, although _fingerabdruck may still hold an earlier
// choice. A timestamp that is switched off is returned as an empty address, and so is one whose
// field holds only spaces.
SignierenWahl SignierenDialog::wahl() const {
    const SpeicherZertifikat* z = _zert();
    return {.aussteller = z ? z->aussteller : QString(),
            .fingerabdruck = _datei ? std::nullopt : _fingerabdruck,
            .grund = _grund,
            .kennwort = _kennwort,
            .ort = _ort,
            .pades = _pades,
            .pfx = _datei ? std::optional<QByteArray>(_datei->daten) : std::nullopt,
            .sichtbar = _sichtbar,
            .stil = _stilJetzt(),
            .zeitstempel = _zeitstempel ? _dienst.trimmed() : QString(),
            .zertName = z ? std::optional<QString>(z->name) : std::nullopt,
            .zertifizieren = _zertifizieren,
            .dateiName = _datei ? _datei->name : QString(),
            .idPfad = _idPfad,
            .profilTitel = _profilTitel};
}

void SignierenDialog::_bauen() {
    // The old content may be the sender of the signal that led here: it
    // leaves the dialog at once and is deleted once the signal is through.
    const int stand = _rolle->verticalScrollBar()->value();
    // takeWidget hands the ownership back, so nobody else would delete the old content.
    if (QWidget* alt = _rolle->takeWidget()) {
        alt->hide();
        alt->deleteLater();
    }
    // The old preview goes with the old content. If the signature is now invisible, no new one is
    // made and the pointer must not dangle.
    _vorschau = nullptr;
    _rolle->setWidget(_inhalt());
    // Without this, flipping a switch far down would throw the user back to the top.
    _rolle->verticalScrollBar()->setValue(stand);
    // A fingerprint alone is not enough: its certificate must be in the list. A key file enables
    // the button even before its password is typed; accept examines that.
    _ok->setEnabled(_datei.has_value() || _zert() != nullptr);
}

// Returns false only when the file itself refuses the password. A certificate of the store needs
// no password here and passes at once.
bool SignierenDialog::_kennwortPruefen() {
    if (!_datei)
        return true;
    QString fehler;
    const QFuture<QString> name = SignaturDienst::pfxName(_datei->daten, _kennwort);
    // Only an answer that is there at once is used. A pending one is not waited for, since that
    // would block the interface, and it counts as no objection.
    if (name.isFinished()) {
        // result throws again what the reading threw. The refusal is recognised by the
        // untranslated template of its message, so this comparison must follow if that wording
        // changes.
        try {
            _dateiName = name.result();
        } catch (const ZustandsFehler& f) {
            // The file itself refuses the password; whatever else goes
            // wrong (a key only the host reads) is left to the signing.
            if (f.vorlage() == QStringLiteral("Zertifikatsdatei: {0}"))
                fehler = f.text();
        } catch (...) {
        }
    }
    // Rebuilds only when the message changes, because a rebuild replaces the password field the
    // user may be working in.
    if (fehler != _kennwortFehler) {
        _kennwortFehler = fehler;
        _bauen();
    }
    return fehler.isEmpty();
}

// Runs for the signing button and for Enter alike. On refusal the base class is not called, so the
// dialog stays open and _kennwortPruefen has already put the reason beside the field.
void SignierenDialog::accept() {
    // A wrong password keeps the dialog and all that was typed in it.
    if (!_kennwortPruefen())
        return;
    QDialog::accept();
}

// Makes a line edit tied to a member. The callback keeps the reference to wert, so it must be a
// member of the dialog and never a local variable. Typing does not rebuild the content, which
// would take the focus and the cursor away; with vorschau set it only refreshes the preview.
QLineEdit* SignierenDialog::_feld(QWidget* eltern, const QString& name, const QString& beschriftung, QString& wert,
                                  bool vorschau) {
    auto* f = new QLineEdit(wert, eltern);
    f->setObjectName(name);
    f->setPlaceholderText(beschriftung);
    f->setAccessibleName(beschriftung);
    connect(f, &QLineEdit::textChanged, this, [this, &wert, vorschau](const QString& t) {
        wert = t;
        if (vorschau && _vorschau)
            _vorschau->setzen(_vorschauDaten());
    });
    return f;
}

// Adds a switch tied to a member of the dialog, kept by reference as in _feld. A flip rebuilds
// everything, because other controls may appear or vanish with it.
void SignierenDialog::_schalter(QVBoxLayout* spalte, QWidget* eltern, const QString& name, const QString& titel,
                                const QString& untertitel, bool& wert) {
    auto* zeile = new QHBoxLayout;
    auto* texte = new QVBoxLayout;
    texte->setSpacing(0);
    texte->addWidget(new QLabel(titel, eltern));
    if (!untertitel.isEmpty())
        texte->addWidget(dialog_bau::kleinerText(untertitel, eltern));
    zeile->addLayout(texte, 1);
    auto* s = new Schalter(eltern);
    s->setObjectName(name);
    s->setAccessibleName(titel);
    // Set before the signal is connected; otherwise building a switch that is on would start
    // another rebuild from within this one.
    s->setChecked(wert);
    connect(s, &Schalter::toggled, this, [this, &wert](bool an) {
        wert = an;
        _bauen();
    });
    zeile->addWidget(s, 0, Qt::AlignTop);
    spalte->addLayout(zeile);
}

// Builds the whole content anew from the members and changes no choice while doing so. The widget
// has no parent at first; the scroll area in _bauen takes it over. Sections that depend on a
// choice are simply left out here, and their values wait in the members.
QWidget* SignierenDialog::_inhalt() {
    auto* inhalt = new QWidget;
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(0, 0, 12, 0);
    auto ueberschrift = [&](const QString& text) {
        auto* l = new QLabel(text, inhalt);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        spalte->addWidget(l);
    };

    // Why the last attempt did not sign; gone with the next one.
    if (!_e.fehler.isEmpty()) {
        auto* fehler = new QLabel(_e.fehler, inhalt);
        fehler->setObjectName(QStringLiteral("signieren_fehler"));
        fehler->setWordWrap(true);
        // The message may carry text from elsewhere, such as a file name, and must not be read as
        // markup.
        fehler->setTextFormat(Qt::PlainText);
        fehler->setStyleSheet(QStringLiteral("color: #c62828;"));
        spalte->addWidget(fehler);
    }
    ueberschrift(sprache::tr("Zertifikat"));
    // The hint stands only while there is nothing at all to choose from; a picked file removes it
    // as well.
    if (_e.zertifikate.isEmpty() && !_datei && _e.ids.isEmpty())
        spalte->addWidget(dialog_bau::kleinerText(
            sprache::tr("Keine Zertifikate im Zertifikatspeicher. Eine .pfx/.p12-Datei wählen oder eine eigene "
                        "digitale ID erstellen."),
            inhalt));
    auto* gruppe = new QButtonGroup(inhalt);
    const QString auswahl = _auswahl();
    // Adds one choice of key: a radio button with a small line below. wert is the key that
    // _auswahl returns for this choice and also the end of the object's name.
    auto zeile = [&](const QString& wert, const QString& titel, const QString& untertitel, auto waehlen) {
        auto* knopf = new QRadioButton(titel, inhalt);
        knopf->setObjectName(QStringLiteral("zertifikat_") + wert);
        knopf->setChecked(wert == auswahl);
        gruppe->addButton(knopf);
        // clicked reports only the user's clicks. The toggled signal would also report the changes
        // made while building, and each would rebuild the content again.
        connect(knopf, &QRadioButton::clicked, this, waehlen);
        spalte->addWidget(knopf);
        auto* unter = dialog_bau::kleinerText(untertitel, inhalt);
        unter->setContentsMargins(24, 0, 0, 4);
        spalte->addWidget(unter);
    };
    for (const SpeicherZertifikat& z : _e.zertifikate)
        zeile(z.fingerabdruck, z.name, sprache::tr("{0} · gültig bis {1}", {z.aussteller, bisText(z.gueltigBis)}),
              [this, fp = z.fingerabdruck] {
                  // The key file goes along with its path and error. _zert then finds the
                  // certificate, and the rebuilt content has no password field.
                  _fingerabdruck = fp;
                  _datei.reset();
                  _kennwortFehler.clear();
                  _idPfad.reset();
                  _bauen();
              });
    for (const DigitaleIdEintrag& id : _e.ids)
        zeile(QStringLiteral("#id:") + id.datei, id.name,
              sprache::tr("Eigene digitale ID · gültig bis {0}", {bisText(id.gueltigBis)}), [this, id] {
                  // The typed password belonged to another key, so it is emptied. The entry is
                  // captured by value, since a newly made ID can move the list's elements in
                  // memory.
                  _idWaehlen(id);
                  _kennwort.clear();
                  _bauen();
              });
    // This row exists only while the file is the choice, so a click on it has nothing to do.
    // Choosing another key drops the file, and the row with it.
    if (_datei && !_idPfad)
        zeile(QStringLiteral("#pfx"), _datei->name, sprache::tr("Zertifikatsdatei"), [] {});

    auto* knoepfe = new QHBoxLayout;
    auto* pfx = new QPushButton(sprache::tr("Zertifikatsdatei (.pfx, .p12) …"), inhalt);
    pfx->setObjectName(QStringLiteral("pfx_waehlen"));
    connect(pfx, &QPushButton::clicked, this, [this] { _dateiWaehlen(); });
    auto* neu = new QPushButton(sprache::tr("Digitale ID erstellen …"), inhalt);
    neu->setObjectName(QStringLiteral("id_neu"));
    connect(neu, &QPushButton::clicked, this, [this] { _idNeu(); });
    for (QPushButton* k : {pfx, neu}) {
        // Buttons in a dialog take Enter by default when they have the focus; here Enter is meant
        // for signing.
        k->setAutoDefault(false);
        knoepfe->addWidget(k);
    }
    knoepfe->addStretch(1);
    spalte->addLayout(knoepfe);

    // The store's certificates ask for no password in this dialog, so the field belongs to key
    // files and digital IDs alone.
    if (_datei) {
        const QString titel =
            _idPfad ? sprache::tr("Kennwort der digitalen ID") : sprache::tr("Kennwort der Zertifikatsdatei");
        spalte->addWidget(new QLabel(titel, inhalt));
        QLineEdit* k = _feld(inhalt, QStringLiteral("pfx_kennwort"), titel, _kennwort, false);
        k->setEchoMode(QLineEdit::Password);
        // A new password makes the name and the error of the last one
        // stale; once typed, the certificate names the signer.
        connect(k, &QLineEdit::textEdited, this, [this] {
            _dateiName.reset();
            if (_vorschau)
                _vorschau->setzen(_vorschauDaten());
        });
        // Comes on Enter and when the field loses the focus. A known name means this password has
        // already been read, so the file is not opened twice. _kennwortPruefen may rebuild the
        // content, which is why _vorschau is looked at only after it.
        connect(k, &QLineEdit::editingFinished, this, [this] {
            if (!_kennwort.isEmpty() && !_dateiName && _kennwortPruefen() && _vorschau)
                _vorschau->setzen(_vorschauDaten());
        });
        auto* zeile = new QHBoxLayout;
        zeile->addWidget(k, 1);
        if (!_kennwortFehler.isEmpty()) {
            auto* fehler = new QLabel(_kennwortFehler, inhalt);
            fehler->setObjectName(QStringLiteral("pfx_fehler"));
            fehler->setWordWrap(true);
            fehler->setStyleSheet(QStringLiteral("color: #c62828;"));
            zeile->addWidget(fehler, 1);
        }
        spalte->addLayout(zeile);
    }
    spalte->addWidget(new QLabel(sprache::tr("Grund"), inhalt));
    spalte->addWidget(_feld(inhalt, QStringLiteral("signatur_grund_text"), sprache::tr("Grund"), _grund, true));
    spalte->addWidget(new QLabel(sprache::tr("Ort"), inhalt));
    spalte->addWidget(_feld(inhalt, QStringLiteral("signatur_ort_text"), sprache::tr("Ort"), _ort, true));

    _schalter(spalte, inhalt, QStringLiteral("signatur_pades"), sprache::tr("PAdES (europäischer Standard)"),
              sprache::tr("Empfohlen als Grundlage für die europäischen eIDAS-Regeln; aus: klassisches PKCS#7 "
                          "(detached)"),
              _pades);
    _schalter(spalte, inhalt, QStringLiteral("signatur_zertifizieren"), sprache::tr("Dokument zertifizieren"),
              _e.schonSigniert
                  ? sprache::tr("Das Dokument ist schon signiert, zertifizieren geht nur als erste Signatur")
                  : sprache::tr("Nur als erste Signatur. Danach sind nur noch Formulare ausfüllen und weitere "
                                "Signaturen erlaubt"),
              _zertifizieren);
    // The switch is found by the name that _schalter has just given it. Greyed out, it cannot set
    // _zertifizieren, which therefore stays false for a signed document.
    if (_e.schonSigniert)
        if (auto* s = inhalt->findChild<QWidget*>(QStringLiteral("signatur_zertifizieren")))
            s->setEnabled(false);
    _schalter(spalte, inhalt, QStringLiteral("signatur_zeitstempel"), sprache::tr("Zeitstempel von einem Dienst"),
              sprache::tr("Belegt den Zeitpunkt unabhängig von der Uhr des Geräts, braucht Internet"), _zeitstempel);
    // The rows for the service exist only while the switch is on; its flip rebuilds the content
    // and so brings them in.
    if (_zeitstempel) {
        spalte->addWidget(new QLabel(sprache::tr("Zeitstempeldienst (RFC 3161)"), inhalt));
        auto* reihe = new QHBoxLayout;
        QLineEdit* dienst =
            _feld(inhalt, QStringLiteral("signatur_dienst"), sprache::tr("Zeitstempeldienst (RFC 3161)"), _dienst, false);
        reihe->addWidget(dienst, 1);
        auto* liste = new QToolButton(inhalt);
        liste->setObjectName(QStringLiteral("signatur_dienste"));
        liste->setToolTip(sprache::tr("Bekannte Dienste"));
        liste->setArrowType(Qt::DownArrow);
        liste->setPopupMode(QToolButton::InstantPopup);
        auto* menue = new QMenu(liste);
        // Setting the text takes the same way as typing: the field's callback writes the address
        // to _dienst. An address of the user's own can still be typed over it.
        for (const QString& adresse : zeitstempelDienste)
            menue->addAction(adresse, dienst, [dienst, adresse] { dienst->setText(adresse); });
        liste->setMenu(menue);
        reihe->addWidget(liste);
        spalte->addLayout(reihe);
    }
    _schalter(spalte, inhalt, QStringLiteral("signatur_sichtbar"), sprache::tr("Sichtbare Signatur"),
              sprache::tr("Danach den Signaturplatz auf der Seite aufziehen"), _sichtbar);
    // An invisible signature has no look to set. Without this section there is no preview either,
    // and _vorschau stays null.
    if (_sichtbar)
        _aussehen(spalte, inhalt);
    spalte->addStretch(1);
    return inhalt;
}

// Adds everything about the visible stamp: the profile, its texts, the graphic, the parts to show
// and the preview. The text fields write to their own members, while graphic and parts change
// _stil directly.
void SignierenDialog::_aussehen(QVBoxLayout* spalte, QWidget* inhalt) {
    auto* kopf = new QLabel(sprache::tr("Aussehen"), inhalt);
    QFont f = kopf->font();
    f.setBold(true);
    kopf->setFont(f);
    spalte->addWidget(kopf);

    auto* profilZeile = new QHBoxLayout;
    auto* profil = new QToolButton(inhalt);
    profil->setObjectName(QStringLiteral("signatur_profil"));
    profil->setToolTip(sprache::tr("Signaturprofil wählen"));
    profil->setToolButtonStyle(Qt::ToolButtonTextOnly);
    profil->setPopupMode(QToolButton::InstantPopup);
    profil->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Shows the title of the chosen profile, else a hint whether there are profiles to choose
    // from. The title stays when single settings are changed afterwards, so it names where they
    // started.
    profil->setText(sprache::tr("Profil") + QStringLiteral(": ") +
                    (_profilTitel            ? *_profilTitel
                     : _e.profile.isEmpty() ? sprache::tr("Noch keine Profile")
                                            : sprache::tr("Profil wählen …")) +
                    QStringLiteral("  ▾"));
    profil->setEnabled(!_e.profile.isEmpty());
    // The text carries its own arrow; the style's small corner mark would
    // be a second one.
    profil->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menue = new QMenu(profil);
    // The profile is captured by value: _profilWaehlen rebuilds the content, and saving or
    // deleting changes the list while an old menu may still be waiting for its deletion.
    for (const SignaturProfil& p : _e.profile)
        menue->addAction(p.titel, this, [this, p] { _profilWaehlen(p); });
    profil->setMenu(menue);
    profilZeile->addWidget(profil, 1);
    auto* sichern = new QToolButton(inhalt);
    sichern->setObjectName(QStringLiteral("signatur_profil_speichern"));
    sichern->setToolTip(sprache::tr("Als Profil speichern …"));
    sichern->setIcon(symbole::icon(Symbol::speichern, palette().color(QPalette::ButtonText)));
    connect(sichern, &QToolButton::clicked, this, [this] { _profilSpeichern(); });
    profilZeile->addWidget(sichern);
    // Deleting works on the chosen title, so without one the button is left out.
    if (_profilTitel) {
        auto* loeschen = new QToolButton(inhalt);
        loeschen->setObjectName(QStringLiteral("signatur_profil_loeschen"));
        loeschen->setToolTip(sprache::tr("Profil löschen"));
        loeschen->setIcon(symbole::icon(Symbol::loeschen, palette().color(QPalette::ButtonText)));
        connect(loeschen, &QToolButton::clicked, this, [this] { _profilLoeschen(); });
        profilZeile->addWidget(loeschen);
    }
    spalte->addLayout(profilZeile);

    spalte->addWidget(new QLabel(sprache::tr("Angezeigter Name"), inhalt));
    QLineEdit* name = _feld(inhalt, QStringLiteral("signatur_name"), sprache::tr("z. B. i. A. Max Mustermann"),
                            _nameText, true);
    spalte->addWidget(name);
    spalte->addWidget(dialog_bau::kleinerText(sprache::tr("Leer = Name aus dem Zertifikat"), inhalt));
    spalte->addWidget(new QLabel(sprache::tr("Zusatztext"), inhalt));
    // Several lines are allowed here, so this field cannot come from _feld and does the same work
    // in its own callback.
    auto* zusatz = new QPlainTextEdit(_zusatz, inhalt);
    zusatz->setObjectName(QStringLiteral("signatur_zusatz"));
    zusatz->setPlaceholderText(sprache::tr("z. B. Firma oder Funktion"));
    const int zeile = zusatz->fontMetrics().lineSpacing();
    // Room for one line up to three, plus 12 pixels for the frame: with a line spacing of 16 the
    // field is between 28 and 60 high.
    zusatz->setMinimumHeight(zeile + 12);
    zusatz->setMaximumHeight(3 * zeile + 12);
    connect(zusatz, &QPlainTextEdit::textChanged, this, [this, zusatz] {
        _zusatz = zusatz->toPlainText();
        // A pasted megabyte would be laid out anew on every keystroke.
        if (_zusatz.size() > signatur_stil::hoechstensZeichen) {
            _zusatz.truncate(signatur_stil::hoechstensZeichen);
            // Setting the shortened text would send textChanged again and run this callback inside
            // itself.
            const QSignalBlocker still(zusatz);
            zusatz->setPlainText(_zusatz);
            // setPlainText puts the cursor at the start, and the next letter typed would land
            // there.
            zusatz->moveCursor(QTextCursor::End);
        }
        if (_vorschau)
            _vorschau->setzen(_vorschauDaten());
    });
    spalte->addWidget(zusatz);

    auto* grafik = new QHBoxLayout;
    grafik->setSpacing(0);
    auto* grafikGruppe = new QButtonGroup(inhalt);
    const std::pair<SignaturGrafik, QString> grafiken[] = {
        {SignaturGrafik::keine, sprache::tr("Nur Text")},
        {SignaturGrafik::name, sprache::tr("Name")},
        {SignaturGrafik::unterschrift, sprache::tr("Unterschrift")},
        {SignaturGrafik::bild, sprache::tr("Bild")},
    };
    for (const auto& [wert, text] : grafiken) {
        auto* k = new QPushButton(text, inhalt);
        k->setObjectName(QStringLiteral("signatur_grafik_") + signaturGrafikName(wert));
        k->setCheckable(true);
        k->setAutoDefault(false);
        // Follows the style and not the last click. If the user cancels the choice of a picture,
        // the rebuild puts the mark back on the graphic still in use.
        k->setChecked(_stil.grafik == wert);
        grafikGruppe->addButton(k);
        connect(k, &QPushButton::clicked, this, [this, wert] { _grafikWaehlen(wert, false); });
        grafik->addWidget(k);
    }
    grafik->addStretch(1);
    spalte->addLayout(grafik);
    // Only these two graphics come with something the user picked, so only they offer to pick
    // another.
    if (_stil.grafik == SignaturGrafik::unterschrift || _stil.grafik == SignaturGrafik::bild) {
        const bool u = _stil.grafik == SignaturGrafik::unterschrift;
        auto* andere = new QPushButton(u ? sprache::tr("Andere Unterschrift …") : sprache::tr("Anderes Bild …"), inhalt);
        andere->setObjectName(u ? QStringLiteral("signatur_andere_unterschrift") : QStringLiteral("signatur_anderes_bild"));
        andere->setAutoDefault(false);
        // Passing true asks again although a signature or picture is already there.
        connect(andere, &QPushButton::clicked, this, [this] { _grafikWaehlen(_stil.grafik, true); });
        auto* reihe = new QHBoxLayout;
        reihe->addWidget(andere);
        reihe->addStretch(1);
        spalte->addLayout(reihe);
    }

    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    // One row per part of the stamp: the end of the object's name, the label, and the member of
    // the style that the button switches. A further flag needs only a line here and its member.
    const std::tuple<const char*, QString, bool SignaturStil::*> flaggen[] = {
        {"beschriftung", sprache::tr("Beschriftungen"), &SignaturStil::beschriftung},
        {"datum", sprache::tr("Datum"), &SignaturStil::datum},
        {"grund", sprache::tr("Grund"), &SignaturStil::grund},
        {"ort", sprache::tr("Ort"), &SignaturStil::ort},
        {"aussteller", sprache::tr("Aussteller"), &SignaturStil::aussteller},
    };
    for (const auto& [name, text, feld] : flaggen) {
        auto* chip = new QPushButton(text, inhalt);
        chip->setObjectName(QStringLiteral("signatur_") + QLatin1String(name));
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setChecked(_stil.*feld);
        // The pointer to the member is copied into the callback, as the table ends with this
        // method. The state was set before connecting, so building does not start a rebuild.
        connect(chip, &QPushButton::toggled, this, [this, feld = feld](bool an) {
            _stil.*feld = an;
            _bauen();
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    spalte->addLayout(chips);

    // Made last, after the fields whose callbacks use it; they reach it through the member and not
    // through a captured pointer.
    _vorschau = new SignaturVorschau(_vorschauDaten(), inhalt);
    spalte->addWidget(_vorschau);
}

// Lets the user pick a key file. The answer comes later, so everything that depends on it stands
// in the callback.
void SignierenDialog::_dateiWaehlen() {
    QFuture<std::optional<BenannteDatei>> gewaehlt =
        datei_dialoge::dateiWaehlen({QStringLiteral("pfx"), QStringLiteral("p12")});
    zukunft::wennFertig(this, gewaehlt, [this](QFuture<std::optional<BenannteDatei>> f) {
        try {
            const std::optional<BenannteDatei> d = f.result();
            // A cancelled choice leaves the present key and its password as they are.
            if (!d)
                return;
            _datei = Datei{d->daten, d->name};
            _dateiName.reset();
            _kennwortFehler.clear();
            // Marks the file as one from disk. With an old path left here, _auswahl would still
            // point to the digital ID chosen before.
            _idPfad.reset();
            _bauen();
        } catch (const ZustandsFehler& fehler) {
            meldungsleiste::zeigen(this, fehler.text());
        } catch (const std::exception& fehler) {
            qWarning().noquote() << "Velmor Signieren: Zertifikatsdatei nicht gelesen (" << fehler.what() << ")";
        }
    });
}

// Has a new digital ID made through the function handed in with the input; without one the button
// does nothing.
void SignierenDialog::_idNeu() {
    if (!_e.idErstellen)
        return;
    QFuture<std::optional<ErstellteId>> neu = _e.idErstellen(this);
    zukunft::wennFertig(this, neu, [this](QFuture<std::optional<ErstellteId>> f) {
        std::optional<ErstellteId> id;
        try {
            // A failure is only logged and leaves id empty, so it ends like a cancelled creation.
            id = f.result();
        } catch (const std::exception& fehler) {
            qWarning().noquote() << "Velmor Signieren: digitale ID nicht erstellt (" << fehler.what() << ")";
        }
        if (!id)
            return;
        // Added to the list first, so that the rebuilt content has a row for it, and chosen right
        // after.
        _e.ids.append(id->id);
        _idWaehlen(id->id);
        // The password given at creation is taken over, sparing the user from typing it again.
        _kennwort = id->kennwort;
        _bauen();
    });
}

// Switches the stamp's graphic, asking for a signature or picture only when it is missing or
// another is wanted. Going back to a picture the style already holds needs no dialog.
void SignierenDialog::_grafikWaehlen(SignaturGrafik grafik, bool andere) {
    const bool fragen = andere || (grafik == SignaturGrafik::unterschrift && !_stil.unterschrift) ||
                        (grafik == SignaturGrafik::bild && !_stil.bildDatei);
    if (!fragen) {
        _stil = _stil.kopie({.grafik = grafik});
        _bauen();
        return;
    }
    if (grafik == SignaturGrafik::unterschrift) {
        QFuture<std::optional<Unterschrift>> u = unterschrift_dialog::unterschriftWaehlen(this, _e.unterschriften);
        zukunft::wennFertig(this, u, [this](QFuture<std::optional<Unterschrift>> f) {
            // Stays null after a cancel as well as after a failure, and the style is then left
            // untouched.
            std::shared_ptr<const Unterschrift> gewaehlt;
            try {
                if (std::optional<Unterschrift> u = f.result())
                    gewaehlt = std::make_shared<const Unterschrift>(std::move(*u));
            } catch (const std::exception& fehler) {
                qWarning().noquote() << "Velmor Signieren: Unterschrift nicht gewählt (" << fehler.what() << ")";
            }
            if (gewaehlt)
                _stil = _stil.kopie({.grafik = SignaturGrafik::unterschrift, .unterschrift = gewaehlt});
            // Needed without a new signature too: the click has already marked the button, and the
            // rebuild sets the marks by the style again.
            _bauen();
        });
        return;
    }
    QFuture<std::optional<QByteArray>> b = datei_dialoge::bildDateiWaehlen();
    zukunft::wennFertig(this, b, [this](QFuture<std::optional<QByteArray>> f) {
        // Kept apart from the style until it has arrived, so that a failed or cancelled choice
        // keeps both the old graphic and the old picture.
        std::optional<QByteArray> bild;
        try {
            bild = f.result();
        } catch (const Fehler& fehler) {
            meldungsleiste::zeigen(this, fehler.text());
        } catch (const std::exception& fehler) {
            qWarning().noquote() << "Velmor Signieren: Bild nicht gewählt (" << fehler.what() << ")";
        }
        if (bild)
            _stil = _stil.kopie({.grafik = SignaturGrafik::bild, .bildDatei = *bild});
        _bauen();
    });
}

// Takes over the look of a profile. The key, the password and the switches above are not part of
// it and stay as they are.
void SignierenDialog::_profilWaehlen(const SignaturProfil& profil) {
    _profilTitel = profil.titel;
    _stil = profil.stil;
    // The fields show these members and not the style, so they have to follow it. An empty text in
    // the profile empties the field.
    _nameText = profil.stil.nameText;
    _zusatz = profil.stil.zusatz;
    // Unlike the texts of the stamp, an empty reason or place means that the profile has none, and
    // what the user typed stays.
    if (!profil.grund.isEmpty())
        _grund = profil.grund;
    if (!profil.ort.isEmpty())
        _ort = profil.ort;
    _bauen();
}

void SignierenDialog::_profilSpeichern() {
    // Suggests the chosen profile's title, so that accepting it saves over that profile, and
    // otherwise the name shown on the stamp.
    QFuture<std::optional<QString>> titel = _profilTitelErfragen(this, _profilTitel.value_or(_nameText.trimmed()));
    zukunft::wennFertig(this, titel, [this](QFuture<std::optional<QString>> f) {
        const std::optional<QString> t = f.result();
        if (!t)
            return;
        // Built when the title arrives and not at the click, so it holds the state of that moment.
        SignaturProfil neu{*t, _stilJetzt(), _grund.trimmed(), _ort.trimmed()};
        // Titles identify profiles and are compared exactly, including case. A hit is replaced in
        // its place, so the menu keeps its order; otherwise the profile goes to the end.
        auto it = std::find_if(_e.profile.begin(), _e.profile.end(),
                               [&](const SignaturProfil& p) { return p.titel == *t; });
        if (it != _e.profile.end())
            *it = std::move(neu);
        else
            _e.profile.append(std::move(neu));
        _profilTitel = *t;
        _bauen();
        // Stored last: a failure is only reported, and list and content already agree by then.
        _profileSichern();
    });
}

// Removes the chosen profile from the list. The look it brought stays in the dialog; only its
// title is forgotten, which also takes the delete button away.
void SignierenDialog::_profilLoeschen() {
    if (!_profilTitel)
        return;
    const QString titel = *_profilTitel;
    _e.profile.removeIf([&](const SignaturProfil& p) { return p.titel == titel; });
    _profilTitel.reset();
    _bauen();
    _profileSichern();
}

// Hands the whole list to the function given with the input, after every saving or deleting;
// without that function the changes last only as long as the dialog.
void SignierenDialog::_profileSichern() {
    if (!_e.profileSpeichern)
        return;
    // The list in the dialog keeps the change either way; the user learns
    // that it will not be there next time.
    try {
        _e.profileSpeichern(QList<SignaturProfil>(_e.profile));
    } catch (const Fehler& fehler) {
        meldungsleiste::zeigen(this, fehler.text());
    } catch (const std::exception& fehler) {
        meldungsleiste::zeigen(this, sprache::tr("Signaturprofile ließen sich nicht speichern"));
        qWarning().noquote() << "Velmor Signieren: Profile nicht gespeichert (" << fehler.what() << ")";
    }
}

}  // namespace

// Opens the dialog over the window that contains kontext, or without a parent when there is none.
// The answer is read from the dialog itself, so wahl must still be possible when the function
// below runs.
QFuture<std::optional<SignierenWahl>> signierenDialog(QWidget* kontext, SignierenEingaben eingaben) {
    auto* dialog = new SignierenDialog(kontext ? kontext->window() : nullptr, std::move(eingaben));
    return dialog_bau::oeffnen<SignierenWahl>(dialog, [dialog] { return dialog->wahl(); });
}

// Asks for a title and returns it without spaces at its ends. It does not look for an existing
// profile of that name; replacing one is the work of _profilSpeichern.
QFuture<std::optional<QString>> _profilTitelErfragen(QWidget* kontext, const QString& vorschlag) {
    QDialog* dialog = dialog_bau::neuerDialog(kontext, QStringLiteral("signatur_profil_titel_dialog"),
                                              sprache::tr("Als Profil speichern"), {}, 360);
    // Relies, unchecked, on neuerDialog having set a vertical box layout.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    layout->addWidget(new QLabel(sprache::tr("Name des Profils"), dialog));
    auto* feld = new QLineEdit(vorschlag, dialog);
    feld->setObjectName(QStringLiteral("signatur_profil_titel"));
    feld->setAccessibleName(sprache::tr("Name des Profils"));
    layout->addWidget(feld);
    layout->addWidget(dialog_bau::kleinerText(sprache::tr("Gleicher Name überschreibt das Profil"), dialog));
    // Enter reaches the default button, which runs the same check.
    dialog_bau::knoepfe(dialog, QStringLiteral("signatur_profil_titel_ok"), sprache::tr("Speichern"),
                        [feld] { return !feld->text().trimmed().isEmpty(); });
    feld->setFocus();
    // Trimmed the same way as in the check of the button, so the title returned is the text that
    // was examined there.
    return dialog_bau::oeffnen<QString>(dialog, [feld] { return feld->text().trimmed(); });
}

}  // namespace velmor::werkzeug_dialoge
