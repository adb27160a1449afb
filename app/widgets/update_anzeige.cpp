/*
 * Announces and fetches a newer version through three widgets built the same way: an event changes
 * the stored state, then _aktualisieren derives texts and visibility from it, which also serves a
 * language change. The card and the settings part each run their own check and create an
 * UpdateAktion when there is something to offer; that control either downloads in place or opens
 * the address. Checks and downloads answer later, through futures handed to zukunft::wennFertig.
 * Both checks write the same setting, updateGeprueft, which the card reads to decide whether to
 * check at all.
 */
#include "widgets/update_anzeige.h"

#include "data/update/selbst_update.h"
#include "kern/einstellungen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "widgets/symbole.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace velmor {

namespace {

QLabel* zeile(QWidget* eltern, const char* schluessel = nullptr) {
    auto* l = new QLabel(eltern);
    l->setWordWrap(true);
    if (schluessel)
        l->setObjectName(QString::fromLatin1(schluessel));
    return l;
}

QFont klein(QFont f) {
    f.setPointSizeF(f.pointSizeF() * 0.9);
    return f;
}

}  // namespace

std::function<QFuture<bool>()> UpdateAktion::moeglich = selbst_update::selbstUpdateMoeglich;
std::function<QFuture<QString>(const UpdateInfo&, std::function<void(double)>)> UpdateAktion::laden =
    selbst_update::updateLaden;
std::function<void(const QUrl&)> UpdateAktion::oeffnen = [](const QUrl& url) { QDesktopServices::openUrl(url); };

UpdateAktion::UpdateAktion(const UpdateInfo& info, QWidget* parent) : QWidget(parent), _info(info) {
    setObjectName(QStringLiteral("update_aktion"));
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 4, 0, 0);
    spalte->setSpacing(4);
    auto* knoepfe = new QHBoxLayout;
    _jetzt = new QPushButton(this);
    _jetzt->setObjectName(QStringLiteral("update_jetzt"));
    _jetzt->setProperty("betonung", QStringLiteral("gefuellt"));
    _download = new QPushButton(this);
    _download->setObjectName(QStringLiteral("update_download"));
    _download->setProperty("betonung", QStringLiteral("text"));
    knoepfe->addWidget(_jetzt);
    knoepfe->addWidget(_download);
    knoepfe->addStretch(1);
    spalte->addLayout(knoepfe);
    _balken = new QProgressBar(this);
    _balken->setObjectName(QStringLiteral("update_fortschritt"));
    _balken->setTextVisible(false);
    _balken->setMaximumHeight(6);
    _balkenText = zeile(this);
    _balkenText->setFont(klein(_balkenText->font()));
    _meldung = zeile(this, "update_meldung");
    _meldung->setFont(klein(_meldung->font()));
    spalte->addWidget(_balken);
    spalte->addWidget(_balkenText);
    spalte->addWidget(_meldung);
    connect(_jetzt, &QPushButton::clicked, this, &UpdateAktion::_laden);
    connect(_download, &QPushButton::clicked, this, [this] { oeffnen(QUrl(_info.download)); });

    // _moeglich has three states: empty while the answer is pending, then true or false. A version
    // that does not qualify for self-update gets false at once, without asking.
    if (version::selbstUpdate(_info))
        zukunft::wennFertig(this, moeglich(), [this](QFuture<bool> f) {
            // A future that ends without a result counts as "not possible", so the control falls
            // back to the download button.
            _moeglich = f.isValid() && f.resultCount() > 0 && f.result();
            _aktualisieren();
        });
    else
        _moeglich = false;
    // Runs before a pending answer is in, so the bar, the message and both buttons start hidden
    // instead of flashing up.
    _aktualisieren();
}

void UpdateAktion::changeEvent(QEvent* ereignis) {
    if (ereignis->type() == QEvent::LanguageChange)
        _aktualisieren();
    QWidget::changeEvent(ereignis);
}

void UpdateAktion::_aktualisieren() {
    _jetzt->setText(sprache::tr("Jetzt aktualisieren"));
    // An empty optional equals neither true nor false, so neither button shows until the answer is
    // known, and never both together.
    _jetzt->setVisible(_moeglich == true);
    // _fortschritt holds a value exactly while a download runs; the disabled button keeps a second
    // one from starting.
    _jetzt->setEnabled(!_fortschritt);
    _download->setText(sprache::tr("Herunterladen"));
    // An address with another scheme gets no button, so openUrl is not handed a local file or a
    // custom scheme from here.
    _download->setVisible(_moeglich == false && _info.download.startsWith(QStringLiteral("https://")));
    _balken->setVisible(_fortschritt.has_value());
    _balkenText->setVisible(_fortschritt.has_value());
    if (_fortschritt) {
        // A negative value stands for progress that cannot be measured; the range 0 to 0 turns a
        // QProgressBar into a busy indicator.
        if (*_fortschritt < 0) {
            _balken->setRange(0, 0);
            _balkenText->setText(sprache::tr("Wird geladen …"));
        } else {
            // Clamped before rounding: 0.426 shows 43, and 1.2 shows 100 instead of leaving the
            // bar's range.
            const int prozent = static_cast<int>(std::lround(qBound(0.0, *_fortschritt, 1.0) * 100));
            _balken->setRange(0, 100);
            _balken->setValue(prozent);
            _balkenText->setText(sprache::tr("Wird geladen … {0} %", {QString::number(prozent)}));
        }
    }
    _meldung->setVisible(_meldungVorlage.has_value());
    // Template and values are kept apart and joined only here, so a message already on screen
    // follows a language change.
    if (_meldungVorlage)
        _meldung->setText(sprache::tr(*_meldungVorlage, _meldungWerte));
}

// Starts one download. Progress reports and the final answer both only change members and call
// _aktualisieren; the outcome, good or bad, ends up in _meldungVorlage and _meldungWerte.
void UpdateAktion::_laden() {
    // Set before the download begins, so the button locks and the bar appears without waiting for
    // the first report.
    _fortschritt = 0.0;
    _meldungVorlage.reset();
    _aktualisieren();
    // The progress callback is handed to the download and may be called after this widget is
    // destroyed; the QPointer is null by then and the report is dropped.
    QPointer<UpdateAktion> selbst(this);
    const auto fortschritt = [selbst](double wert) {
        if (!selbst)
            return;
        selbst->_fortschritt = wert;
        selbst->_aktualisieren();
    };
    zukunft::wennFertig(this, laden(_info, fortschritt), [this](QFuture<QString> f) {
        // Cleared ahead of the try block, so success and failure alike hide the bar and unlock the
        // button for another attempt.
        _fortschritt.reset();
        // result() rethrows an exception stored in the future, so a failed download surfaces here.
        // UpdateFehler is caught first because it brings its own translatable template and
        // arguments; other exceptions only have their what() text.
        try {
            // Nothing downloaded is started here: the file waits in its
            // private folder for the user.
            const QString pfad = f.result();
            _meldungVorlage = QStringLiteral("Heruntergeladen: {0}");
            _meldungWerte = {pfad};
        } catch (const UpdateFehler& e) {
            _meldungVorlage = e.vorlage();
            _meldungWerte.clear();
            for (const QString& a : e.argumente())
                _meldungWerte << a;
        } catch (const std::exception& e) {
            _meldungVorlage = QStringLiteral("Update fehlgeschlagen: {0}");
            _meldungWerte = {QString::fromUtf8(e.what())};
        }
        _aktualisieren();
    });
}

std::function<QFuture<std::optional<UpdateInfo>>()> UpdateHinweis::pruefen = [] {
    return version::nachUpdateSehen();
};

UpdateHinweis::UpdateHinweis(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("update_hinweis"));
    setProperty("rolle", QStringLiteral("karte"));
    auto* quer = new QHBoxLayout(this);
    quer->setContentsMargins(16, 12, 16, 12);
    quer->setSpacing(12);
    auto* bild = new QLabel(this);
    bild->setPixmap(symbole::icon(Symbol::aktualisieren, palette().color(QPalette::Highlight)).pixmap(24, 24));
    quer->addWidget(bild, 0, Qt::AlignTop);
    _spalte = new QVBoxLayout;
    _spalte->setSpacing(4);
    _titel = zeile(this, "update_titel");
    QFont fett = _titel->font();
    fett.setWeight(QFont::DemiBold);
    _titel->setFont(fett);
    _hinweis = zeile(this);
    _spalte->addWidget(_titel);
    _spalte->addWidget(_hinweis);
    quer->addLayout(_spalte, 1);
    // Hidden before the early return below, so the card stays out of sight unless _zeigen runs.
    hide();

    // Without a stored time the check runs. With one, an age of 71,999 seconds still skips it and
    // 72,000 lets it run.
    const std::optional<QDateTime>& zuletzt = Einstellungen::instanz().updateGeprueft;
    // Once in 20 hours at most; a stored time in the future counts as recent.
    if (zuletzt && zuletzt->secsTo(QDateTime::currentDateTime()) < 20 * 3600)
        return;
    // The time is stored whatever the answer, also when the card is gone.
    QPointer<UpdateHinweis> selbst(this);
    zukunft::wennFertig(nullptr, pruefen(), [selbst](QFuture<std::optional<UpdateInfo>> f) {
        Einstellungen& e = Einstellungen::instanz();
        e.updateGeprueft = QDateTime::currentDateTime();
        e.speichern();
        // Two layers are tested: whether the future delivered anything, and whether the optional
        // it delivered holds a version.
        if (selbst && f.resultCount() > 0 && f.result())
            selbst->_zeigen(*f.result());
    });
}

// Called only from the constructor's single check, so at most one UpdateAktion is ever added to
// the card.
void UpdateHinweis::_zeigen(const UpdateInfo& info) {
    _info = info;
    _spalte->addWidget(new UpdateAktion(info, this));
    _aktualisieren();
    show();
}

void UpdateHinweis::changeEvent(QEvent* ereignis) {
    if (ereignis->type() == QEvent::LanguageChange)
        _aktualisieren();
    QFrame::changeEvent(ereignis);
}

// A language change can arrive before the check has answered or when it found nothing; the card
// then has no text to set.
void UpdateHinweis::_aktualisieren() {
    if (!_info)
        return;
    _titel->setText(sprache::tr("Neue Version {0}", {_info->version}));
    _hinweis->setText(_info->hinweis);
    _hinweis->setVisible(!_info->hinweis.isEmpty());
}

std::function<QFuture<UpdatePruefung>()> UpdateBereich::pruefen = [] { return version::updatePruefen(); };

UpdateBereich::UpdateBereich(QWidget* parent) : QWidget(parent) {
    _spalte = new QVBoxLayout(this);
    _spalte->setContentsMargins(0, 4, 0, 0);
    _spalte->setSpacing(4);
    _knopf = new QPushButton(this);
    _knopf->setObjectName(QStringLiteral("update_pruefen"));
    _knopf->setProperty("betonung", QStringLiteral("umrandet"));
    auto* knopfZeile = new QHBoxLayout;
    knopfZeile->addWidget(_knopf);
    knopfZeile->addStretch(1);
    _spalte->addLayout(knopfZeile);
    _ergebnisText = zeile(this, "update_ergebnis");
    _hinweis = zeile(this);
    _spalte->addWidget(_ergebnisText);
    _spalte->addWidget(_hinweis);
    connect(_knopf, &QPushButton::clicked, this, &UpdateBereich::_pruefen);
    _aktualisieren();
}

void UpdateBereich::changeEvent(QEvent* ereignis) {
    if (ereignis->type() == QEvent::LanguageChange)
        _aktualisieren();
    QWidget::changeEvent(ereignis);
}

// Runs one check at a time: _prueft disables the button until the answer is in. The previous
// result stays visible meanwhile, as _ergebnis is replaced only then.
void UpdateBereich::_pruefen() {
    _prueft = true;
    _aktualisieren();
    zukunft::wennFertig(this, pruefen(), [this](QFuture<UpdatePruefung> f) {
        const UpdatePruefung p = f.resultCount() > 0 ? f.result() : UpdatePruefung{};
        _prueft = false;
        _ergebnis = p;
        // Removes the control of an earlier check, so repeated checks do not stack them up.
        // Deleting it also nulls the QPointer, which stays null if this answer offers nothing to
        // download.
        if (_aktion)
            delete _aktion;
        // An address with the https scheme and a host gets the control.
        const QUrl adresse(p.info ? p.info->download : QString());
        if (p.info && adresse.scheme() == u"https" && !adresse.host().isEmpty()) {
            _aktion = new UpdateAktion(*p.info, this);
            _spalte->addWidget(_aktion);
        }
        _aktualisieren();
        // A failed check leaves the stored time alone, so it does not hold back the card's own
        // check. The time is saved before the signal, so a slot of geprueft already reads the new
        // one.
        if (p.stand != UpdateStand::fehler) {
            Einstellungen& e = Einstellungen::instanz();
            e.updateGeprueft = QDateTime::currentDateTime();
            e.speichern();
            emit geprueft();
        }
    });
}

void UpdateBereich::_aktualisieren() {
    _knopf->setText(sprache::tr("Nach Updates suchen"));
    _knopf->setIcon(_prueft ? QIcon() : symbole::icon(Symbol::aktualisieren, palette().color(QPalette::ButtonText)));
    _knopf->setEnabled(!_prueft);
    _ergebnisText->setVisible(_ergebnis.has_value());
    _hinweis->setVisible(_ergebnis && _ergebnis->info && !_ergebnis->info->hinweis.isEmpty());
    if (!_ergebnis)
        return;
    QFont f = _ergebnisText->font();
    // The weight is set both ways, since the same label may have shown a new version in bold after
    // an earlier check.
    f.setWeight(_ergebnis->stand == UpdateStand::neu ? QFont::DemiBold : QFont::Normal);
    _ergebnisText->setFont(f);
    switch (_ergebnis->stand) {
    case UpdateStand::fehler:
        _ergebnisText->setText(sprache::tr(
            "Prüfung nicht möglich. Bitte die Internetverbindung prüfen und später erneut versuchen."));
        break;
    case UpdateStand::neu: _ergebnisText->setText(sprache::tr("Neue Version {0}", {_ergebnis->info->version})); break;
    case UpdateStand::aktuell: _ergebnisText->setText(sprache::tr("Velmor ist auf dem neuesten Stand.")); break;
    }
    if (_ergebnis->info)
        _hinweis->setText(_ergebnis->info->hinweis);
}

}  // namespace velmor
