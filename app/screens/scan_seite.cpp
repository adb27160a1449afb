/*
 * Finds network scanners, runs scan jobs on them and collects the pages until the user turns them
 * into a PDF or discards them. The search feeds a list of scanners; choosing one makes _scannen
 * ask the device for its abilities, open the settings sheet, run the job and decode thumbnails in
 * the background before the pages join the strip. _status marks the page as busy through the
 * device calls and the decoding, and locks the controls meanwhile. _seiten and _vorschauen belong
 * together index by index, so they have to be changed in step. Callbacks that arrive later hold
 * the page through a QPointer, because it may be gone by then.
 */
#include "screens/scan_seite.h"

#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_vorab.h"
#include "widgets/frage_dialog.h"
#include "widgets/meldungsleiste.h"
#include "widgets/navigator.h"
#include "widgets/symbole.h"
#include "widgets/titelleiste.h"
#include "widgets/zieh_griff.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace velmor {

namespace {

// The line under a scanner's name: its host, with the port when that is not
// the scheme's own, so that two scanners of one host stay apart.
QString hostZeile(const QUrl& adresse) {
    const QString host = adresse.host();
    const int eigener = adresse.scheme() == u"https" ? 443 : 80;
    const int port = adresse.port(eigener);
    if (port == eigener)
        return host;
    // QUrl hands out an IPv6 host without brackets. They are put back before a port is added, as
    // in "[fe80::1]:8080", since the port could not be told from the address otherwise.
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

// Both heights are in pixels. Thumbnails are decoded at up to twice the height they are shown at,
// which leaves the smooth scaling in _seitenAufbauen some detail to work with.
constexpr int vorschauHoehe = 160;
constexpr int vorschauDekodiert = 320;

// A page image decoded small: a scanner's page may be a 600 dpi A4 JPEG,
// and the strip only ever shows it 160 pixels high.
QImage vorschau(const QByteArray& bytes) {
    // The reader takes its data from this buffer while decoding, so the buffer has to be declared
    // first and outlive it.
    QBuffer puffer;
    puffer.setData(bytes);
    puffer.open(QIODevice::ReadOnly);
    QImageReader leser(&puffer);
    leser.setAutoTransform(true);
    // The size comes from the header, before any decoding, and does not yet include the rotation
    // that setAutoTransform applies. A page of 4960 x 7016 is read as 226 x 320. If the format
    // does not tell its size, the image is decoded in full.
    const QSize groesse = leser.size();
    if (groesse.isValid() && groesse.height() > vorschauDekodiert)
        leser.setScaledSize(groesse.scaled(QSize(groesse.width(), vorschauDekodiert), Qt::KeepAspectRatio));
    QImage bild = leser.read();
    // An image that cannot be decoded yields a light grey picture instead of a null one, so a page
    // that passed the check still gets a visible place in the strip.
    if (bild.isNull()) {
        bild = QImage(113, vorschauDekodiert, QImage::Format_RGB32);
        bild.fill(Qt::lightGray);
    }
    return bild;
}

// The choice of the last scan, as the settings keep it: the next visit to
// the screen starts from it.
constexpr std::pair<ScanQuelle, const char*> quellNamen[] = {{ScanQuelle::glas, "glas"},
                                                             {ScanQuelle::einzug, "einzug"}};
// These words are what the settings store. Renaming one makes an older settings file fall back to
// the default, and an enumerator missing from its table would be saved as an empty string.
constexpr std::pair<ScanFarbe, const char*> farbNamen[] = {
    {ScanFarbe::farbe, "farbe"}, {ScanFarbe::grau, "grau"}, {ScanFarbe::schwarzweiss, "schwarzweiss"}};

// The settings may hold values from outside this screen, so the resolution is clamped to its
// limits and an unknown word for source or colour leaves the default of ScanWahl in place.
ScanWahl gemerkteWahl() {
    const Einstellungen& e = Einstellungen::instanz();
    ScanWahl w;
    w.dpi = static_cast<int>(std::clamp(e.scanDpi, Einstellungen::scanDpiMin, Einstellungen::scanDpiMax));
    for (const auto& [quelle, name] : quellNamen)
        if (e.scanQuelle == QLatin1String(name))
            w.quelle = quelle;
    for (const auto& [farbe, name] : farbNamen)
        if (e.scanFarbe == QLatin1String(name))
            w.farbe = farbe;
    return w;
}

void wahlMerken(const ScanWahl& w) {
    Einstellungen& e = Einstellungen::instanz();
    QString quelle, farbe;
    for (const auto& [q, name] : quellNamen)
        if (q == w.quelle)
            quelle = QLatin1String(name);
    for (const auto& [f, name] : farbNamen)
        if (f == w.farbe)
            farbe = QLatin1String(name);
    // An unchanged choice returns early and spares the write to the settings file, the usual case
    // when several pages are scanned one after another.
    if (e.scanQuelle == quelle && e.scanFarbe == farbe && e.scanDpi == w.dpi)
        return;
    e.scanQuelle = quelle;
    e.scanFarbe = farbe;
    e.scanDpi = w.dpi;
    e.speichern();
}

}  // namespace

// ---- the settings sheet ---------------------------------------------------------

ScanEinstellungsBlatt::ScanEinstellungsBlatt(const ScannerFaehigkeiten& faehigkeiten, QWidget* parent,
                                             std::optional<ScanWahl> vorher)
    : QDialog(parent), _faehigkeiten(faehigkeiten) {
    setObjectName(QStringLiteral("scan_einstellungen"));
    setWindowTitle(sprache::tr("Scannen"));
    // The feeder is preset only when the device has no glass. The remembered source counts only if
    // the device has both, so the sheet cannot start on a source that is missing.
    _wahl.quelle = faehigkeiten.einzug && !faehigkeiten.glas ? ScanQuelle::einzug : ScanQuelle::glas;
    if (vorher && faehigkeiten.glas && faehigkeiten.einzug)
        _wahl.quelle = vorher->quelle;
    if (vorher)
        _wahl.farbe = vorher->farbe;
    // The start value for a first visit, moved to the nearest resolution the device has. With a
    // remembered choice the loop then looks for something nearer: offered 150, 200, 300 and 600
    // after a last scan at 600, it goes from 300 to 600.
    _wahl.dpi = _passend(300);
    if (vorher) {
        // Of the resolutions offered, the one nearest to the last; of two
        // as near, the lower.
        for (int d : angebot())
            if (std::abs(d - vorher->dpi) < std::abs(_wahl.dpi - vorher->dpi) || d == vorher->dpi)
                _wahl.dpi = d;
    }
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(faehigkeiten.name, this);
    name->setObjectName(QStringLiteral("scanner_name"));
    QFont f = name->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    name->setFont(f);
    layout->addWidget(name);
    // The button's position is cast straight to the enumerator, here and for the colours below, so
    // the texts must stand in the order in which the enums declare their values. With a single
    // source there is nothing to choose and the row is left out.
    if (faehigkeiten.glas && faehigkeiten.einzug)
        _gruppe(layout, QStringLiteral("quelle"), {sprache::tr("Glas"), sprache::tr("Einzug")}, int(_wahl.quelle),
                [this](int i) { _wahl.quelle = ScanQuelle(i); });
    _gruppe(layout, QStringLiteral("farbe"), {sprache::tr("Farbe"), sprache::tr("Grau"), sprache::tr("S/W")},
            int(_wahl.farbe), [this](int i) { _wahl.farbe = ScanFarbe(i); });
    const QList<int> dpis = angebot();
    QStringList dpiTexte;
    for (int d : dpis)
        dpiTexte.append(QString::number(d) + QStringLiteral(" dpi"));
    // The handler keeps its own copy of the list, as a button id means something only against the
    // list the buttons were made from. The preset is found in it because 300 is one of the values
    // angebot maps and the loop above picks from angebot alone.
    _gruppe(layout, QStringLiteral("dpi"), dpiTexte, int(dpis.indexOf(_wahl.dpi)),
            [this, dpis](int i) { _wahl.dpi = dpis.value(i, _wahl.dpi); });
    auto* los = new QPushButton(sprache::tr("Scannen"), this);
    los->setObjectName(QStringLiteral("scan_starten"));
    los->setDefault(true);
    los->setIcon(symbole::icon(Symbol::scannen, palette().color(QPalette::ButtonText)));
    // The sheet sends no choice along. The caller reads wahl() when the dialog has finished, and
    // the button handlers have kept it up to date until then.
    connect(los, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(los);
}

// Builds a row of buttons of which one at a time is pressed, with the position as the id.
// idClicked answers clicks and not setChecked, so presetting a button does not call waehlen; the
// caller must have stored the preset value itself.
QButtonGroup* ScanEinstellungsBlatt::_gruppe(QVBoxLayout* layout, const QString& schluessel, const QStringList& texte,
                                             int gewaehlt, std::function<void(int)> waehlen) {
    auto* zeile = new QHBoxLayout;
    zeile->setSpacing(0);
    auto* gruppe = new QButtonGroup(this);
    gruppe->setExclusive(true);
    for (int i = 0; i < texte.size(); ++i) {
        auto* knopf = new QPushButton(texte[i], this);
        knopf->setObjectName(QStringLiteral("%1_%2").arg(schluessel).arg(i));
        knopf->setCheckable(true);
        knopf->setChecked(i == gewaehlt);
        gruppe->addButton(knopf, i);
        zeile->addWidget(knopf);
    }
    connect(gruppe, &QButtonGroup::idClicked, this, std::move(waehlen));
    layout->addLayout(zeile);
    return gruppe;
}

// Returns the supported resolution nearest to the wish; of two equally near, the one earlier in
// the device's list stays. With 75, 100 and 400 on offer, a wish for 300 gives 400. A device that
// lists none gets the wish back unchanged.
int ScanEinstellungsBlatt::_passend(int gewuenscht) const {
    const QList<int>& a = _faehigkeiten.aufloesungen;
    if (a.contains(gewuenscht) || a.isEmpty())
        return gewuenscht;
    int bester = a.first();
    for (int d : a)
        if (std::abs(d - gewuenscht) < std::abs(bester - gewuenscht))
            bester = d;
    return bester;
}

// Maps four common resolutions to what the device can do and drops repeats. A device with 100 and
// 300 turns 150 and 200 into 100, and 300 and 600 into 300, so two buttons remain. With an empty
// device list all four are offered.
QList<int> ScanEinstellungsBlatt::angebot() const {
    QList<int> l;
    for (int w : {150, 200, 300, 600})
        if (const int d = _passend(w); !l.contains(d))
            l.append(d);
    std::sort(l.begin(), l.end());
    return l;
}

// ---- the screen -------------------------------------------------------------------

ScanSeite::ScanSeite(Suche suche, KlientMacher klient, QWidget* parent)
    : QWidget(parent), _suche(std::move(suche)), _klientMacher(std::move(klient)) {
    setObjectName(QStringLiteral("scan_seite"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _leiste = new Titelleiste(QStringLiteral("scan_zurueck"), this);
    layout->addWidget(_leiste);
    // The back arrow is a request to leave like the back key: with pages
    // collected it asks first.
    connect(_leiste, &Titelleiste::zurueck, this, [this] {
        // Only the page on top may act on the arrow; otherwise a late click could send a different
        // page back.
        if (Navigator* n = Navigator::von(this); n && n->currentWidget() == this)
            n->zurueck();
    });
    _fortschritt = new QProgressBar(this);
    _fortschritt->setObjectName(QStringLiteral("scan_fortschritt"));
    // A range from 0 to 0 makes Qt show a moving bar without a percentage, as the total number of
    // pages is not known beforehand.
    _fortschritt->setRange(0, 0);
    _fortschritt->setTextVisible(false);
    _fortschritt->setFixedHeight(4);
    layout->addWidget(_fortschritt);

    auto* rollen = new QScrollArea(this);
    rollen->setWidgetResizable(true);
    rollen->setFrameShape(QFrame::NoFrame);
    auto* inhalt = new QWidget(rollen);
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(16, 12, 16, 12);

    _statusZeile = new QWidget(inhalt);
    auto* statusLayout = new QHBoxLayout(_statusZeile);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    _statusText = new QLabel(_statusZeile);
    _statusText->setObjectName(QStringLiteral("scan_status"));
    _abbrechenKnopf = new QPushButton(_statusZeile);
    _abbrechenKnopf->setObjectName(QStringLiteral("scan_abbrechen"));
    connect(_abbrechenKnopf, &QPushButton::clicked, this, &ScanSeite::_abbrechen);
    statusLayout->addWidget(_statusText, 1);
    statusLayout->addWidget(_abbrechenKnopf);
    spalte->addWidget(_statusZeile);

    auto* kopf = new QHBoxLayout;
    _scannerTitel = new QLabel(inhalt);
    QFont fett = _scannerTitel->font();
    fett.setBold(true);
    _scannerTitel->setFont(fett);
    _suchKreis = new QProgressBar(inhalt);
    _suchKreis->setObjectName(QStringLiteral("scanner_suche"));
    _suchKreis->setRange(0, 0);
    _suchKreis->setTextVisible(false);
    _suchKreis->setFixedSize(48, 8);
    _neuSuchen = new QToolButton(inhalt);
    _neuSuchen->setObjectName(QStringLiteral("scanner_neu_suchen"));
    _neuSuchen->setAutoRaise(true);
    _neuSuchen->setIcon(symbole::icon(Symbol::neuLaden, palette().color(QPalette::ButtonText)));
    connect(_neuSuchen, &QToolButton::clicked, this, &ScanSeite::_suchen);
    kopf->addWidget(_scannerTitel);
    kopf->addWidget(_suchKreis);
    kopf->addWidget(_neuSuchen);
    kopf->addStretch(1);
    spalte->addLayout(kopf);

    _keinScanner = new QLabel(inhalt);
    _keinScanner->setObjectName(QStringLiteral("kein_scanner"));
    _keinScanner->setWordWrap(true);
    spalte->addWidget(_keinScanner);
    _scannerListe = new QVBoxLayout;
    _scannerListe->setSpacing(2);
    spalte->addLayout(_scannerListe);
    _adresseKnopf = new QPushButton(inhalt);
    _adresseKnopf->setObjectName(QStringLiteral("scanner_ip"));
    connect(_adresseKnopf, &QPushButton::clicked, this, &ScanSeite::_adresseEingeben);
    auto* adresseZeile = new QHBoxLayout;
    adresseZeile->addWidget(_adresseKnopf);
    adresseZeile->addStretch(1);
    spalte->addLayout(adresseZeile);

    _seitenTitel = new QLabel(inhalt);
    _seitenTitel->setObjectName(QStringLiteral("seiten_titel"));
    _seitenTitel->setFont(fett);
    spalte->addSpacing(12);
    spalte->addWidget(_seitenTitel);
    _streifenRahmen = new QScrollArea(inhalt);
    auto* streifenRollen = static_cast<QScrollArea*>(_streifenRahmen);
    streifenRollen->setWidgetResizable(true);
    streifenRollen->setFrameShape(QFrame::NoFrame);
    streifenRollen->setFixedHeight(vorschauHoehe + 40);
    _streifen = new QWidget(streifenRollen);
    _streifen->setObjectName(QStringLiteral("seiten_streifen"));
    _streifenLayout = new QHBoxLayout(_streifen);
    _streifenLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch pushes the pages to the left and stays the last item for good: _seitenAufbauen
    // clears the strip down to it and inserts the pages in front.
    _streifenLayout->addStretch(1);
    streifenRollen->setWidget(_streifen);
    spalte->addWidget(_streifenRahmen);
    spalte->addStretch(1);
    rollen->setWidget(inhalt);
    layout->addWidget(rollen, 1);

    _pdfKnopf = new QPushButton(this);
    _pdfKnopf->setObjectName(QStringLiteral("scan_fertig"));
    _pdfKnopf->setIcon(symbole::icon(Symbol::pdfDatei, palette().color(QPalette::ButtonText)));
    _pdfKnopf->setDefault(true);
    connect(_pdfKnopf, &QPushButton::clicked, this, [this] {
        // The test repeats the button's enabled state, so a stray signal cannot hand over an empty
        // or unfinished set. The signal carries its own copy of the list because its receiver
        // takes this page off the navigator while the signal is still being delivered.
        if (!_seiten.isEmpty() && !_status)
            emit fertig(QList<ScanBild>(_seiten));
    });
    auto* fuss = new QHBoxLayout;
    fuss->setContentsMargins(16, 8, 16, 12);
    fuss->addWidget(_pdfKnopf);
    layout->addLayout(fuss);

    // These calls must come after all widgets exist: both rebuild methods end in _zustandZeigen,
    // which touches widgets from the top bar down to the PDF button.
    _letzteWahl = gemerkteWahl();
    _texteSetzen();
    _scannerAufbauen();
    _seitenAufbauen();
    // Opened, the screen looks for scanners at once; the search reports
    // only after the constructor, so a found scanner lands in a built list.
    QMetaObject::invokeMethod(this, &ScanSeite::_suchen, Qt::QueuedConnection);
}

ScanSeite::~ScanSeite() {
    // No callback of the search or the client reaches a screen being torn
    // down.
    _laufendeSuche.reset();
    // The client is created on first use, so a screen that contacted no scanner has nothing to
    // close.
    if (_klientObjekt)
        _klientObjekt->schliessen();
}

// Opens the screen and delivers the pages once it is left. An empty optional means the user went
// back or no navigator was found; a list, when there is one, holds at least one page, since the
// PDF button does nothing without pages.
QFuture<std::optional<QList<ScanBild>>> ScanSeite::zeigen(QWidget* kontext, Suche suche) {
    Navigator* navigator = kontext ? Navigator::von(kontext) : nullptr;
    if (!navigator)
        return QtFuture::makeReadyFuture(std::optional<QList<ScanBild>>());
    auto* seite = new ScanSeite(std::move(suche));
    // The result lives in shared memory because the page that fills it may be gone when the
    // continuation reads it. It has to be filled before pop, which is what ends the visit the
    // continuation waits for.
    auto ergebnis = std::make_shared<std::optional<QList<ScanBild>>>();
    QPointer<Navigator> nav(navigator);
    connect(seite, &ScanSeite::fertig, seite, [seite, ergebnis, nav](const QList<ScanBild>& seiten) {
        *ergebnis = seiten;
        if (nav)
            nav->pop(seite);
    });
    return navigator->push(seite).then([ergebnis] { return *ergebnis; });
}

// One client serves every call of this screen, so _abbrechen and the destructor reach the same
// object that runs the job. A factory passed to the constructor takes precedence over the standard
// client.
EsclKlient& ScanSeite::_klient() {
    if (!_klientObjekt)
        _klientObjekt = _klientMacher ? _klientMacher() : std::make_unique<EsclKlient>();
    return *_klientObjekt;
}

// Also serves the button for searching again. The previous search is dropped first, while scanners
// already found stay listed; _hinzufuegen filters out those reported a second time.
void ScanSeite::_suchen() {
    _laufendeSuche.reset();
    if (!_suche)
        return;
    // The flag has to be set before _suche is called, because the end callback may run inside that
    // call. Set afterwards, it would leave the search indicator running with no search behind it.
    _sucht = true;
    _zustandZeigen();
    QPointer<ScanSeite> selbst(this);
    auto gefunden = [selbst](const NetzScanner& s) {
        if (selbst)
            selbst->_hinzufuegen(s);
    };
    auto ende = [selbst] {
        if (!selbst)
            return;
        selbst->_sucht = false;
        selbst->_zustandZeigen();
    };
    auto suche = _suche(gefunden, ende);
    // A search may end before it is handed back; it then stays ended.
    if (_sucht)
        _laufendeSuche = std::move(suche);
}

// Takes scanners from the search as well as typed addresses. New ones go to the end, so the
// indices held by the existing entries keep pointing to the same scanner.
void ScanSeite::_hinzufuegen(const NetzScanner& scanner) {
    if (_scanner.contains(scanner))
        return;
    _scanner.append(scanner);
    _scannerAufbauen();
}

void ScanSeite::_adresseEingeben() {
    // An address leads directly into a scan, and a second one may not start while the first is
    // running.
    if (_status)
        return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("scanner_adresse_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Scanner per IP-Adresse"));
    auto* layout = new QVBoxLayout(dialog);
    auto* feld = new QLineEdit(dialog);
    feld->setObjectName(QStringLiteral("scanner_adresse"));
    feld->setPlaceholderText(sprache::tr("z. B. 192.168.1.20"));
    feld->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    auto* erklaerung = new QLabel(sprache::tr("Steht im Netzwerkbericht oder Menü des Druckers"), dialog);
    erklaerung->setWordWrap(true);
    auto* knoepfe = new QDialogButtonBox(dialog);
    auto* abbrechen = knoepfe->addButton(sprache::tr("Abbrechen"), QDialogButtonBox::RejectRole);
    abbrechen->setObjectName(QStringLiteral("adresse_abbrechen"));
    auto* verbinden = knoepfe->addButton(sprache::tr("Verbinden"), QDialogButtonBox::AcceptRole);
    verbinden->setObjectName(QStringLiteral("adresse_verbinden"));
    verbinden->setDefault(true);
    connect(knoepfe, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(new QLabel(sprache::tr("Scanner per IP-Adresse"), dialog));
    layout->addWidget(feld);
    layout->addWidget(erklaerung);
    layout->addWidget(knoepfe);
    // The field belongs to the dialog and can still be read here, as Qt puts off the deletion
    // asked for by WA_DeleteOnClose until control is back in the event loop.
    connect(dialog, &QDialog::accepted, this, [this, feld] {
        const QString text = feld->text().trimmed();
        if (text.isEmpty())
            return;
        NetzScanner scanner;
        // An address that cannot be understood throws; the user sees the reason and neither the
        // list nor a scan is touched.
        try {
            scanner = NetzScanner::ausAdresse(text);
        } catch (const Fehler& f) {
            _melden(f.text());
            return;
        }
        _hinzufuegen(scanner);
        _scannen(scanner);
    });
    dialog->open();
    feld->setFocus();
}

// Runs one scan from the first contact to the finished thumbnails. The returned future tells that
// the run is over, not that it worked: errors go to the message bar, and a cancelled sheet ends it
// like a completed job. A call while busy returns at once.
QFuture<void> ScanSeite::_scannen(const NetzScanner& scanner) {
    if (_status)
        return QtFuture::makeReadyFuture();
    // Cleared for each run, or a cancel during an earlier one would silently suppress this one's
    // settings sheet.
    _abgebrochen = false;
    _statusSetzen(sprache::tr("Verbinde mit {0} …", {scanner.name}));
    // QPromise can be moved but not copied. The shared pointer lets the nested callbacks hold it
    // together, and whichever of them ends the run calls finish.
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    QPointer<ScanSeite> selbst(this);
    const auto ende = [versprechen] { versprechen->finish(); };
    // The continuation takes the future rather than its value, so that a failed call arrives here
    // too and the busy state is lifted. The scanner is captured by value, since the argument may
    // refer to an element of a list that grows meanwhile.
    _klient().faehigkeiten(scanner).then(this, [selbst, scanner, ende](QFuture<ScannerFaehigkeiten> f) {
        if (!selbst)
            return ende();
        ScannerFaehigkeiten faehigkeiten;
        try {
            faehigkeiten = f.result();
        } catch (...) {
            selbst->_statusSetzen(std::nullopt);
            // After a cancel the error is just its consequence and is not reported.
            if (!selbst->_abgebrochen)
                selbst->_melden(sprache::tr("{0} nicht erreichbar: {1}",
                                            {scanner.name, fehler::text(std::current_exception())}));
            return ende();
        }
        selbst->_statusSetzen(std::nullopt);
        // The answer may have been on its way when the user cancelled; no sheet opens then.
        if (selbst->_abgebrochen)
            return ende();
        auto* blatt = new ScanEinstellungsBlatt(faehigkeiten, selbst, selbst->_letzteWahl);
        blatt->setAttribute(Qt::WA_DeleteOnClose);
        // finished is emitted for both outcomes, so closing the sheet without scanning ends the
        // run as well.
        QObject::connect(blatt, &QDialog::finished, selbst, [selbst, blatt, scanner, faehigkeiten, ende](int ergebnis) {
            if (ergebnis != QDialog::Accepted)
                return ende();
            const ScanWahl wahl = blatt->wahl();
            // Remembered before the job starts, so the choice survives even when the scan fails.
            selbst->_letzteWahl = wahl;
            wahlMerken(wahl);
            const QString status = wahl.quelle == ScanQuelle::einzug ? sprache::tr("Scanne Einzug …")
                                                                     : sprache::tr("Scanne …");
            selbst->_statusSetzen(status);
            // Writes the count to the label alone, as in "Scanne … (3)". _status keeps the text
            // without it, so each report starts from the same base.
            auto fortschritt = [selbst, status](int n) {
                if (!selbst)
                    return;
                selbst->_statusText->setText(status + QStringLiteral(" (%1)").arg(n));
            };
            selbst->_klient()
                .scannen(scanner, faehigkeiten, wahl.dpi, wahl.farbe, wahl.quelle, fortschritt)
                .then(selbst, [selbst, ende](QFuture<ScanErgebnis> f) {
                    if (!selbst)
                        return ende();
                    ScanErgebnis e;
                    // An exception here means that no pages came through. A job that broke off
                    // after some pages instead returns them, with the reason in abbruch.
                    try {
                        e = f.result();
                    } catch (...) {
                        selbst->_statusSetzen(std::nullopt);
                        selbst->_melden(fehler::text(std::current_exception()));
                        return ende();
                    }
                    // A feeder job may bring up to 200 large pages: they are
                    // checked and their thumbnails decoded away from the
                    // interface, by work that starts once its continuation
                    // is attached. A page the PDF could not be made of
                    // (not an image, or far too large) is refused here,
                    // with a word, instead of failing "PDF erstellen" for
                    // all the pages later.
                    zukunft::Vorab<QList<std::optional<QImage>>> dekodiert;
                    dekodiert.future().then(selbst, [selbst, e, ende](const QList<std::optional<QImage>>& bilder) {
                        if (!selbst)
                            return ende();
                        // The busy state lasts until this point, so neither a second scan nor the
                        // PDF button can get in while pages are still being decoded.
                        selbst->_statusSetzen(std::nullopt);
                        int abgelehnt = 0;
                        for (qsizetype i = 0; i < e.seiten.size(); ++i) {
                            // The worker appends one entry for each page, with nullopt for a
                            // refused one, which keeps both lists aligned by index. value() would
                            // also treat a missing entry as refused.
                            const std::optional<QImage> bild = bilder.value(i);
                            if (!bild) {
                                ++abgelehnt;
                                continue;
                            }
                            selbst->_seiten.append(e.seiten[i]);
                            // The worker delivers QImage and the conversion to QPixmap happens
                            // here, because pixmaps belong to the interface thread. Page and
                            // thumbnail are appended together to keep their indices equal.
                            selbst->_vorschauen.append(QPixmap::fromImage(*bild));
                        }
                        selbst->_seitenAufbauen();
                        // Both messages can apply at once and are joined, since _melden hides the
                        // current message before showing the next. The second counts the pages
                        // delivered, including refused ones: of three pages with one refused, it
                        // says three while the strip gains two.
                        QStringList meldungen;
                        if (abgelehnt > 0)
                            meldungen << sprache::trn(
                                "{0} Seite ließ sich nicht lesen und wurde nicht übernommen|"
                                "{0} Seiten ließen sich nicht lesen und wurden nicht übernommen",
                                abgelehnt, {abgelehnt});
                        if (e.abbruch)
                            meldungen << (e.seiten.isEmpty()
                                              ? *e.abbruch
                                              : sprache::trn("Nach {0} Seite abgebrochen: {1}|Nach {0} Seiten abgebrochen: {1}",
                                                             e.seiten.size(), {int(e.seiten.size()), *e.abbruch}));
                        if (!meldungen.isEmpty())
                            selbst->_melden(meldungen.join(u'\n'));
                        ende();
                    });
                    // The work gets its own copy of the pages and touches no member of the screen,
                    // which may be closed while it runs.
                    dekodiert.starten([seiten = e.seiten] {
                        QList<std::optional<QImage>> bilder;
                        for (qsizetype i = 0; i < seiten.size(); ++i) {
                            // Each page has its own try, so one unreadable page does not cost the
                            // others. The check is given the page number counted from 1.
                            try {
                                scan_pdf::bildPruefen(seiten[i], int(i) + 1);
                                bilder.append(vorschau(seiten[i].bytes));
                            } catch (const Fehler&) {
                                bilder.append(std::nullopt);
                            }
                        }
                        return bilder;
                    });
                });
        });
        blatt->open();
    });
    return versprechen->future();
}

void ScanSeite::_abbrechen() {
    if (!_status || !_klientObjekt)
        return;
    // Set before the client is told, so that the flag already holds when its failure comes back.
    // The busy state is not lifted here but in the continuation of the running call.
    _abgebrochen = true;
    _klientObjekt->abbrechen();
}

void ScanSeite::_verschieben(int alt, int neu) {
    if (alt < 0 || alt >= _seiten.size())
        return;
    // A target beyond the ends is moved to the nearest end: with four pages, 9 becomes 3. The
    // check above guarantees at least one page, so the upper limit cannot fall below 0.
    const qsizetype ziel = std::clamp<qsizetype>(neu, 0, _seiten.size() - 1);
    _seiten.move(alt, ziel);
    _vorschauen.move(alt, ziel);
    _seitenAufbauen();
}

// Also called from the click of a button that sits on the removed page, which is why the rebuild
// must not delete widgets on the spot.
void ScanSeite::_entfernen(int index) {
    if (index < 0 || index >= _seiten.size())
        return;
    _seiten.removeAt(index);
    _vorschauen.removeAt(index);
    _seitenAufbauen();
}

// Counts the other pages whose centre lies left of x, in the strip's coordinates. Leaving out the
// dragged page gives the index that QList::move expects. With centres at 50, 160 and 270, page 0
// dropped at x = 200 passes one other page and lands at index 1.
int ScanSeite::_platzBei(int x, int ohne) const {
    int ziel = 0;
    for (int i = 0; i < _seiten.size(); ++i) {
        if (i == ohne)
            continue;
        const QLayoutItem* item = _streifenLayout->itemAt(i);
        if (item && item->widget() && x > item->widget()->geometry().center().x())
            ++ziel;
    }
    return ziel;
}

// nullopt means idle. The display is brought up to date in the same step, so the lock on the
// controls cannot lag behind the state.
void ScanSeite::_statusSetzen(std::optional<QString> status) {
    _status = std::move(status);
    _zustandZeigen();
}

void ScanSeite::_melden(const QString& text) {
    meldungsleiste::verbergen(this);
    meldungsleiste::zeigen(this, text);
}

void ScanSeite::_scannerAufbauen() {
    // takeAt hands over the layout item, which must be deleted here; the widget does not go with
    // it and is removed separately. An empty layout returns null and ends the loop.
    while (QLayoutItem* item = _scannerListe->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < _scanner.size(); ++i) {
        const NetzScanner& s = _scanner[i];
        auto* eintrag = new QPushButton(_scannerListe->parentWidget());
        eintrag->setObjectName(QStringLiteral("scanner_%1").arg(i));
        eintrag->setFlat(true);
        eintrag->setStyleSheet(QStringLiteral("text-align: left; padding: 6px;"));
        eintrag->setIcon(symbole::icon(Symbol::scannen, palette().color(QPalette::ButtonText)));
        // The service name tells two scanners of one host apart.
        const bool dienstZeigen = !s.dienst.isEmpty() && s.dienst != s.name;
        eintrag->setText(s.name + QStringLiteral("\n") + hostZeile(s.uri) +
                         (dienstZeigen ? QStringLiteral(" · ") + s.dienst : QString()));
        // The entry remembers its position and looks the scanner up on the click, with a check
        // against the current length.
        connect(eintrag, &QPushButton::clicked, this, [this, i] {
            if (i < _scanner.size())
                _scannen(_scanner[i]);
        });
        _scannerListe->addWidget(eintrag);
    }
    _zustandZeigen();
}

void ScanSeite::_seitenAufbauen() {
    // Pages are rebuilt whole: numbers and keys follow the positions.
    while (_streifenLayout->count() > 1) {
        // The rebuild may run inside the click handler of one of these very widgets, so they are
        // deleted later and hidden right away to vanish from view before that.
        QLayoutItem* item = _streifenLayout->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < _seiten.size(); ++i) {
        auto* rahmen = new QWidget(_streifen);
        rahmen->setObjectName(QStringLiteral("seite_%1").arg(i));
        const QPixmap& p = _vorschauen[i];
        // Keeps the proportions at the fixed height: a thumbnail of 226 x 320 becomes 226 * 160 /
        // 320 = 113 wide. An extremely narrow page is kept at 1 pixel or more, and a pixmap
        // without height falls back to a square.
        const int breite = std::max(1, p.height() > 0 ? p.width() * vorschauHoehe / p.height() : vorschauHoehe);
        rahmen->setFixedSize(breite, vorschauHoehe);
        // The page image is its own drag handle: a page goes where the
        // pointer is released along the strip.
        auto* bild = new ZiehGriff(
            _streifen, [this, i](QPoint p) { _verschieben(i, _platzBei(p.x(), i)); }, rahmen);
        bild->setObjectName(QStringLiteral("bild_%1").arg(i));
        bild->setPixmap(p.scaled(breite, vorschauHoehe, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        bild->setGeometry(0, 0, breite, vorschauHoehe);
        bild->setStyleSheet(QStringLiteral("border: 1px solid palette(mid);"));
        auto* nummer = new QLabel(QString::number(i + 1), rahmen);
        nummer->setObjectName(QStringLiteral("nummer_%1").arg(i));
        nummer->setAlignment(Qt::AlignCenter);
        nummer->setGeometry(4, 4, 22, 22);
        nummer->setStyleSheet(QStringLiteral("border-radius: 11px; background: palette(highlight); "
                                             "color: palette(highlighted-text); font-weight: bold;"));
        auto* weg = new QToolButton(rahmen);
        weg->setObjectName(QStringLiteral("entfernen_%1").arg(i));
        weg->setIcon(symbole::icon(Symbol::schliessen, palette().color(QPalette::ButtonText)));
        weg->setToolTip(sprache::tr("Seite entfernen"));
        weg->setGeometry(breite - 26, 2, 24, 24);
        connect(weg, &QToolButton::clicked, this, [this, i] { _entfernen(i); });
        // Inserting at i places the page before the closing stretch and makes layout index and
        // page index the same, which _platzBei relies on.
        _streifenLayout->insertWidget(i, rahmen);
    }
    _seitenTitel->setText(_seiten.isEmpty() ? sprache::tr("Noch keine Seiten")
                                            : sprache::trn("{0} Seite gescannt|{0} Seiten gescannt", _seiten.size(),
                                                           {int(_seiten.size())}));
    _zustandZeigen();
}

// Derives visibility and locks from _status, _sucht and the two lists and changes none of them, so
// it may be called at any time after construction. Whatever alters one of these has to call it
// afterwards.
void ScanSeite::_zustandZeigen() {
    const bool beschaeftigt = _status.has_value();
    _fortschritt->setVisible(beschaeftigt);
    _statusZeile->setVisible(beschaeftigt);
    if (beschaeftigt)
        _statusText->setText(*_status);
    _suchKreis->setVisible(_sucht);
    _neuSuchen->setVisible(!_sucht);
    // The hint waits for the end of the search; before that, an empty list does not yet mean that
    // there is no scanner.
    _keinScanner->setVisible(_scanner.isEmpty() && !_sucht);
    for (int i = 0; i < _scannerListe->count(); ++i)
        if (QWidget* w = _scannerListe->itemAt(i)->widget())
            w->setEnabled(!beschaeftigt);
    _adresseKnopf->setEnabled(!beschaeftigt);
    _streifenRahmen->setVisible(!_seiten.isEmpty());
    _pdfKnopf->setEnabled(!_seiten.isEmpty() && !beschaeftigt);
}

// Sets the texts that do not depend on the contents. The page count and the tooltips on the pages
// are written by _seitenAufbauen.
void ScanSeite::_texteSetzen() {
    _leiste->setzeTitel(sprache::tr("Scannen"));
    _abbrechenKnopf->setText(sprache::tr("Abbrechen"));
    _scannerTitel->setText(sprache::tr("Scanner im Netzwerk"));
    _neuSuchen->setToolTip(sprache::tr("Erneut suchen"));
    _keinScanner->setText(sprache::tr("Kein Scanner gefunden. Gerät und Tablet müssen im selben WLAN sein; sonst die "
                                      "IP-Adresse des Druckers eingeben."));
    _adresseKnopf->setText(sprache::tr("Scanner per IP-Adresse"));
    _pdfKnopf->setText(sprache::tr("PDF erstellen"));
}

void ScanSeite::showEvent(QShowEvent* ereignis) {
    QWidget::showEvent(ereignis);
    Navigator* n = Navigator::von(this);
    // The navigator can be found only once the page sits inside it, hence here and not in the
    // constructor. The comparison keeps a repeated show from connecting the signal twice, which
    // would ask the question twice.
    if (!n || n == _navigator)
        return;
    _navigator = n;
    // The guard lets the page go while it holds no pages. Otherwise the navigator refuses and
    // reports it through the signal below, which names the page concerned and leads to the
    // question.
    n->setzeWaechter(this, [this] { return _seiten.isEmpty(); });
    connect(n, &Navigator::verlassenAbgelehnt, this, [this](QWidget* seite) {
        if (seite == this)
            _verlassenFragen();
    });
}

void ScanSeite::_verlassenFragen() {
    const int n = static_cast<int>(_seiten.size());
    const QFuture<bool> antwort = frage_dialog::fragen(
        this, {.titel = sprache::tr("Gescannte Seiten verwerfen?"),
               .text = sprache::trn("{0} gescannte Seite wird verworfen. „PDF erstellen“ macht daraus ein Dokument.|"
                                    "{0} gescannte Seiten werden verworfen. „PDF erstellen“ macht daraus ein Dokument.",
                                    n, {n}),
               .bestaetigen = sprache::tr("Verwerfen"),
               .schluessel = QStringLiteral("verwerfen"),
               .name = QStringLiteral("scan_verlassen_frage")});
    QPointer<ScanSeite> selbst(this);
    // On a yes the page is taken off with pop, since zurueck would meet the guard again while
    // pages are still there. fertig was not emitted, so the caller of zeigen receives an empty
    // optional.
    zukunft::wennFertig(this, antwort, [selbst](QFuture<bool> f) {
        if (!selbst || !f.result())
            return;
        if (Navigator* nav = Navigator::von(selbst))
            nav->pop(selbst);
    });
}

void ScanSeite::changeEvent(QEvent* ereignis) {
    QWidget::changeEvent(ereignis);
    // A change event may arrive before the constructor is through. The PDF button is the last
    // widget it creates, so its presence shows that the others exist.
    if (ereignis->type() == QEvent::LanguageChange && _pdfKnopf) {
        _texteSetzen();
        // Rebuilt because the page title and the tooltips are translated; the scanner entries show
        // names and addresses alone and can stay.
        _seitenAufbauen();
    }
}

}  // namespace velmor
