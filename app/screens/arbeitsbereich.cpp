#include "screens/arbeitsbereich.h"

#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "l10n/sprache.h"
#include "plattform/datei_waehler.h"
#include "screens/arbeitsbereich_intern.h"
#include "widgets/meldungsleiste.h"
#include "widgets/navigator.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QDebug>
#include <QApplication>
#include <QDialog>
#include <QException>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QTimer>
#include <QVBoxLayout>
#include <typeinfo>

namespace velmor {

namespace {

Arbeitsbereich::SeitenBauer& seitenBauer() {
    static Arbeitsbereich::SeitenBauer bauer;
    return bauer;
}

qint64 tabZaehler = 0;

// How long a load runs before its progress dialog shows: most files are
// open sooner, and a window mapped and taken down again in the meantime
// only delays the first page.
constexpr int ladeDialogNachMs = 300;

// The modal progress dialog of a load: a busy indicator and the status
// text, shown once the load has run for a moment. Neither Escape nor the
// window's close button ends it; only the end of its job does.
class LadeDialog : public QDialog {
public:
    explicit LadeDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
        setObjectName(QStringLiteral("laden_dialog"));
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        auto* drehen = new QProgressBar(this);
        drehen->setRange(0, 0);
        drehen->setTextVisible(false);
        drehen->setFixedWidth(220);
        _status = new QLabel(this);
        _status->setObjectName(QStringLiteral("laden_status"));
        _status->setAlignment(Qt::AlignCenter);
        _status->setWordWrap(true);
        layout->addWidget(drehen, 0, Qt::AlignHCenter);
        layout->addSpacing(20);
        layout->addWidget(_status);
    }

    void statusSetzen(const QString& text) { _status->setText(text); }

    // Shows the dialog when the load is still running after a moment, never
    // over another modal dialog (a question the load asks): that one keeps
    // the input.
    void spaeterZeigen() {
        _zeitgeber.setSingleShot(true);
        connect(&_zeitgeber, &QTimer::timeout, this, [this] { _zeigen(); });
        _zeitgeber.start(ladeDialogNachMs);
    }
    // The job is done already: the dialog is not shown at all.
    void nichtZeigen() { _zeitgeber.stop(); }

    void beenden() {
        _beendet = true;
        done(0);
        deleteLater();
    }

    void reject() override {
        if (_beendet)
            QDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        if (!_beendet)
            e->ignore();
    }

private:
    void _zeigen() {
        if (_beendet)
            return;
        if (QApplication::activeModalWidget()) {
            _zeitgeber.start(ladeDialogNachMs);
            return;
        }
        open();
    }

    QLabel* _status = nullptr;
    QTimer _zeitgeber;
    bool _beendet = false;
};

}  // namespace

// ---- Arbeitsbereich --------------------------------------------------------

Arbeitsbereich::Arbeitsbereich(QObject* parent) : QObject(parent) {}

Arbeitsbereich& Arbeitsbereich::instanz() {
    static Arbeitsbereich* arbeitsbereich = [] {
        auto* a = new Arbeitsbereich(QCoreApplication::instance());
        // File dialogs start in the folder of the document in front, not in
        // the folder the program was started from.
        datei_waehler::setzeStartOrdner([a]() -> std::optional<QString> {
            const OffenesDokumentPtr d = a->startGezeigt() ? nullptr : a->aktivesDokument();
            if (!d || !d->bearbeitung || !d->bearbeitung->pfad())
                return std::nullopt;
            return QFileInfo(*d->bearbeitung->pfad()).absolutePath();
        });
        return a;
    }();
    return *arbeitsbereich;
}

void Arbeitsbereich::setzeSeitenBauer(SeitenBauer bauer) { seitenBauer() = std::move(bauer); }

qint64 Arbeitsbereich::naechsteId() { return tabZaehler++; }

int Arbeitsbereich::aktiverIndex() const {
    if (_dokumente.isEmpty())
        return 0;
    return int(qBound<qint64>(0, _aktiverTab, _dokumente.size() - 1));
}

OffenesDokumentPtr Arbeitsbereich::aktivesDokument() const {
    return _dokumente.isEmpty() ? nullptr : _dokumente[aktiverIndex()];
}

QFuture<void> Arbeitsbereich::zeigen(QWidget* kontext, const GeladenesDokument& dokument) {
    Arbeitsbereich& a = instanz();
    auto tab = std::make_shared<OffenesDokument>();
    tab->id = naechsteId();
    tab->bearbeitung = dokument.bearbeitung;
    tab->ansicht = dokument.ansicht;
    a.hinzufuegen(tab);
    if (a._seiteGezeigt || !seitenBauer())
        return QtFuture::makeReadyFuture();
    Navigator* navigator = kontext ? Navigator::von(kontext) : nullptr;
    if (!navigator)
        return QtFuture::makeReadyFuture();
    return navigator->push(seitenBauer()(navigator));
}

void Arbeitsbereich::hinzufuegen(OffenesDokumentPtr dokument) {
    _dokumente.append(std::move(dokument));
    _aktiverTab = _dokumente.size() - 1;
    _startGezeigt = false;
    _sitzung();
    emit geaendert();
}

void Arbeitsbereich::waehlen(qint64 index) {
    Q_ASSERT(!_dokumente.isEmpty());
    // The tab left behind keeps what was typed in it.
    _aktiveEingabenUebernehmen();
    _aktiverTab = _dokumente.isEmpty() ? 0 : qBound<qint64>(0, index, _dokumente.size() - 1);
    _startGezeigt = false;
    emit geaendert();
}

void Arbeitsbereich::startZeigen(bool zeigen) {
    if (zeigen)
        _aktiveEingabenUebernehmen();
    _startGezeigt = zeigen;
    emit geaendert();
}

void Arbeitsbereich::entfernen(const OffenesDokumentPtr& dokument) {
    const qsizetype i = _dokumente.indexOf(dokument);
    if (i < 0)
        return;
    if (dokument->bearbeitung) {
        if (const std::optional<QString>& pfad = dokument->bearbeitung->pfad()) {
            _geschlossen.removeOne(*pfad);
            _geschlossen.append(*pfad);
            if (_geschlossen.size() > geschlossenGrenze)
                _geschlossen.removeFirst();
        }
    }
    _dokumente.removeAt(i);
    if (_aktiverTab >= i && _aktiverTab > 0)
        --_aktiverTab;
    _sitzung();
    emit geaendert();
}

void Arbeitsbereich::aenderungMelden() {
    // A tab's change touches the stored paths only while there are tabs: an
    // editor that reports after its page closed all tabs at once (a
    // discarded change has just been forgotten) would store an empty list
    // and lose the tabs the start page offers to reopen.
    if (!_dokumente.isEmpty())
        _sitzung();
    emit geaendert();
}

void Arbeitsbereich::aktionenSetzen(qint64 id, std::optional<EditorAktionen> aktionen) {
    if (aktionen)
        _aktionen.insert(id, std::move(*aktionen));
    else
        _aktionen.remove(id);
}

std::optional<QString> Arbeitsbereich::geschlossenNehmen() {
    if (_geschlossen.isEmpty())
        return std::nullopt;
    return _geschlossen.takeLast();
}

void Arbeitsbereich::seiteBegonnen() { _seiteGezeigt = true; }

void Arbeitsbereich::seiteBeendet() {
    _seiteGezeigt = false;
    _dokumente.clear();
    _aktiverTab = 0;
    _startGezeigt = false;
}

QStringList Arbeitsbereich::sitzungsPfade() const {
    QStringList pfade;
    for (const OffenesDokumentPtr& d : _dokumente)
        if (d->bearbeitung && d->bearbeitung->pfad())
            pfade << *d->bearbeitung->pfad();
    return pfade;
}

std::optional<EditorAktionen> Arbeitsbereich::aktiveAktionen() const {
    if (_startGezeigt || _dokumente.isEmpty())
        return std::nullopt;
    const auto it = _aktionen.constFind(_dokumente[aktiverIndex()]->id);
    if (it == _aktionen.cend())
        return std::nullopt;
    return *it;
}

bool OffenesDokument::zuVerlieren() const {
    // A document without a path was never written to a file.
    return bearbeitung && (bearbeitung->ungespeichert() || !bearbeitung->pfad());
}

bool Arbeitsbereich::ungespeichert() const {
    for (const OffenesDokumentPtr& d : _dokumente)
        if (d->bearbeitung && d->bearbeitung->ungespeichert())
            return true;
    return false;
}

QFuture<void> Arbeitsbereich::eingabenUebernehmen() {
    QList<QFuture<void>> offen;
    // A copy: committing may rebuild an editor, which enters its callbacks anew.
    const QList<EditorAktionen> alle = _aktionen.values();
    for (const EditorAktionen& e : alle)
        if (e.eingabenUebernehmen)
            if (QFuture<void> f = e.eingabenUebernehmen(); !f.isFinished())
                offen << f;
    if (offen.isEmpty())
        return zukunft::fertig();
    return QtFuture::whenAll(offen.begin(), offen.end()).then([](const QList<QFuture<void>>&) {});
}

void Arbeitsbereich::_aktiveEingabenUebernehmen() {
    if (const std::optional<EditorAktionen> e = aktiveAktionen(); e && e->eingabenUebernehmen)
        e->eingabenUebernehmen();
}

void Arbeitsbereich::_sitzung() const { Einstellungen::instanz().sitzungMerken(sitzungsPfade()); }

// ---- loading ---------------------------------------------------------------

namespace arbeitsbereich {

QString fehlerText(const std::exception_ptr& e) { return fehler::text(e); }

namespace {

QString fehlerArt(const std::exception_ptr& fehler) {
    try {
        std::rethrow_exception(fehler);
    } catch (const std::exception& e) {
        return QString::fromLatin1(typeid(e).name());
    } catch (...) {
        return QStringLiteral("?");
    }
}

}  // namespace

QFuture<void> ladenUndZeigen(QWidget* kontext, Ladeauftrag auftrag) {
    QPointer<QWidget> ziel(kontext);
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    QFuture<void> ergebnis = versprechen->future();

    QPointer<LadeDialog> dialog = new LadeDialog(kontext ? kontext->window() : nullptr);
    dialog->statusSetzen(sprache::tr("Öffne …"));
    StatusMelden status = [dialog](const QString& text) {
        if (dialog)
            dialog->statusSetzen(text);
        return text;
    };

    dialog->spaeterZeigen();
    const QFuture<GeladenesDokument> job = intern::sicher<GeladenesDokument>([&] { return auftrag(status); });
    // A job done at once never shows it.
    if (job.isFinished() && dialog)
        dialog->nichtZeigen();

    intern::wennFertig(job, [ziel, dialog, versprechen](QFuture<GeladenesDokument> f) {
        std::optional<GeladenesDokument> geladen;
        QString fehler;
        try {
            if (f.resultCount() > 0)
                geladen = f.result();
            else {
                f.waitForFinished();  // rethrows a failure
                fehler = sprache::tr("Abgebrochen");
            }
        } catch (...) {
            const std::exception_ptr e = std::current_exception();
            fehler = fehlerText(e);
            qDebug().noquote() << QStringLiteral("PDF konnte nicht geöffnet werden: ") + fehler + u'\n' + fehlerArt(e);
        }
        if (dialog)
            dialog->beenden();

        if (!ziel) {
            // The screen that asked has gone: the document is released,
            // never shown.
            if (geladen && geladen->bearbeitung) {
                intern::wennFertig(geladen->bearbeitung->dispose(),
                                   [versprechen](QFuture<void>) { versprechen->finish(); });
                return;
            }
            versprechen->finish();
            return;
        }
        if (!geladen || !geladen->bearbeitung) {
            // The reason may take a while to read, and the user may have
            // looked away while the file loaded: it stays until closed.
            // Where the user is now: the screen that asked may lie under a
            // tab that came meanwhile, and would keep it for a showing that
            // may never come.
            meldungsleiste::zeigen(ziel->window(), sprache::tr("PDF konnte nicht geöffnet werden: {0}", {fehler}), {},
                                   {}, meldungsleiste::anzeigeMs, true);
            versprechen->finish();
            return;
        }
        intern::wennFertig(Arbeitsbereich::zeigen(ziel, *geladen),
                           [versprechen](QFuture<void>) { versprechen->finish(); });
    });
    return ergebnis;
}

}  // namespace arbeitsbereich
}  // namespace velmor
