// Links, comment actions and the commands over all comments of a document.
// Every outside address opens only after the user confirmed it, and only
// for http, https and mailto; changes are one undo step each.
// Then the menu of the text selection over the main viewer and what its
// entries do: copying and selecting text, markups and links from the
// selection, and searching the selected text in the document or on the web.
#include "screens/editor/kommentare.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/kommentare/kommentar_export.h"
#include "data/umwandlung/export.h"
#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/text_sucher.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_antwort.h"
#include "screens/editor/dienste.h"
#include "widgets/datei_dialoge.h"
#include "widgets/eingabe_dialoge.h"
#include "widgets/frage_dialog.h"
#include "widgets/lesezeichen_dialoge.h"
#include "widgets/symbole.h"
#include "widgets/text_kontextmenue.h"
#include "widgets/textauswahl.h"
#include "widgets/ton_dialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace velmor {

namespace {

// Answers taps on links and comments, runs the commands over all comments and builds the menu of
// the text selection. Links of the PDF and link comments pass the same stages: scheme test,
// question to the user, then the opener that _urlOeffner hands out. Comments are not altered in
// place: an action makes a copy with the changed fields and swaps it in through _aendern, which
// gives the undo step. Whatever waits for a dialog keeps a QPointer to the parent widget and tests
// it before going on. The markup entries of the menu all lead to _auswahlZeilen, which turns the
// viewer's selection into boxes on pages of the model.
bool erlaubtesSchema(const QUrl& url) {
    const QString schema = url.scheme().toLower();
    return schema == u"http" || schema == u"https" || schema == u"mailto";
}

QString sicherheitsText() { return sprache::tr("Dieser Link wird aus Sicherheitsgründen nicht geöffnet"); }

// Asks before an outside address opens, naming it as it will be opened.
QFuture<bool> linkFragen(QWidget* kontext, const QUrl& url) {
    // The question shows the parsed address, the same object that is opened afterwards, not the
    // raw text of the link.
    return frage_dialog::fragen(kontext, {sprache::tr("Link öffnen?"), sprache::adresseZumFragen(url), sprache::tr("Öffnen"),
                                          QStringLiteral("link_oeffnen"), QStringLiteral("link_dialog")});
}

// The dialog of a comment of another program: its text and "Schließen",
// "Kommentar ändern" (text), "Löschen" (loeschen).
QFuture<std::optional<QString>> fremdeDialog(QWidget* kontext, const QString& text) {
    // Belongs to the window and not to the widget that asked; without a widget it stands alone.
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("fremde_dialog"));
    // The dialog deletes itself when it closes. What has to outlive it, the promise and the
    // answer, is therefore held in shared pointers.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Kommentar aus einem anderen Programm"));
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog);
    auto* inhalt = new QLabel(text, dialog);
    inhalt->setWordWrap(true);
    inhalt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(inhalt);
    // QPromise can only be moved, while the slot that uses it has to be copyable; the shared
    // pointer solves that.
    auto versprechen = std::make_shared<QPromise<std::optional<QString>>>();
    versprechen->start();
    // Stays empty until a button writes to it, so closing the window by its frame or with Escape
    // gives the same result as "Schließen".
    auto antwort = std::make_shared<std::optional<QString>>();
    auto* zeile = new QHBoxLayout;
    zeile->addStretch(1);
    // The helper takes its surroundings by reference, which is fine as it is only called before
    // this function returns. The click handler inside runs later and therefore copies the dialog
    // pointer, the shared answer and its own result.
    const auto knopf = [&](const QString& titel, const QString& name, std::optional<QString> ergebnis) {
        auto* k = new QPushButton(titel, dialog);
        k->setObjectName(name);
        // Without this a focused button would take the Return key for itself. With it Return goes
        // to the button that is made the default below.
        k->setAutoDefault(false);
        QObject::connect(k, &QPushButton::clicked, dialog, [dialog, antwort, ergebnis] {
            *antwort = ergebnis;
            // accept() emits finished, where the answer is read, so the answer has to be written
            // before this call.
            dialog->accept();
        });
        zeile->addWidget(k);
        return k;
    };
    knopf(sprache::tr("Schließen"), QStringLiteral("fremde_schliessen"), std::nullopt);
    knopf(sprache::tr("Kommentar ändern"), QStringLiteral("fremde_text"), QStringLiteral("text"));
    knopf(sprache::tr("Löschen"), QStringLiteral("fremde_loeschen"), QStringLiteral("loeschen"))->setDefault(true);
    layout->addLayout(zeile);
    // The one place that fulfils the promise. finished comes for a button as well as for a
    // dismissed dialog, so whoever waits gets an answer either way.
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, antwort](int) {
        versprechen->addResult(*antwort);
        versprechen->finish();
    });
    // open() returns at once; the answer comes through the future.
    dialog->open();
    return versprechen->future();
}

// An attachment's file name as offered to the save dialog: the last part
// of the stored name only, so a name with folders in it cannot lead the
// dialog elsewhere.
QString anhangName(const QString& text) {
    // Backslashes become slashes first, because outside Windows QFileInfo does not take them for
    // separators. "C:\tmp\plan.pdf" turns into "C:/tmp/plan.pdf" and leaves "plan.pdf".
    QString name = text;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = QFileInfo(name).fileName().trimmed();
    // A stored name such as "ordner/" has no last part, and "." and ".." name folders; all of
    // these are offered as "Anhang".
    if (name.isEmpty() || name == u"." || name == u"..")
        name = sprache::tr("Anhang");
    return export_::sichererDateiname(name);
}

}  // namespace

EditorKommentare::UrlOeffner& EditorKommentare::_urlOeffner() {
    // Created at the first call and shared by all editors. The function returns a reference, so
    // assigning to it replaces the opener for every later link.
    static UrlOeffner oeffner = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return oeffner;
}

zukunft::Ablauf<void> EditorKommentare::_linkAntippen(PdfLink link) {
    // In any other mode a tap on a link does nothing here.
    if (_k.steuerung().modus != Modus::hand)
        co_return;
    // A target inside the document wins over an address. The view is remembered before the jump;
    // afterwards the old position would be lost.
    if (link.ziel) {
        _k._ansichtMerken();
        _k.viewer().zuZiel(*link.ziel);
        co_return;
    }
    if (link.uri.isEmpty())
        co_return;
    // Parsed in Qt's tolerant mode, which repairs small mistakes such as a blank in the address.
    // _linkAnmerkung parses strictly instead.
    const QUrl url(link.uri);
    // An invalid address and a scheme that is not allowed get the same message, and the user is
    // not asked at all.
    if (!url.isValid() || !erlaubtesSchema(url)) {
        _k._meldung(sicherheitsText());
        co_return;
    }
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<bool> f = linkFragen(_k.dialogEltern(), url);
    const bool ja = co_await zukunft::warten(f);
    if (!selbst || !ja)
        co_return;
    if (!_urlOeffner()(url))
        _k._meldung(sprache::tr("Link ließ sich nicht öffnen"));
}

zukunft::Ablauf<void> EditorKommentare::_linkAnmerkung(AnmerkungPtr a) {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // The kind decides what a tap does: a sound is played, an attachment is saved, and for the
    // rest the text is read as a link target. The first two are handled completely in their branch
    // and never reach the link part.
    if (a->art == AnmerkungsArt::ton) {
        if (!a->datei || a->datei->isEmpty()) {
            _k._meldung(sprache::tr("Zu diesem Ton-Kommentar fehlt die Aufnahme"));
            co_return;
        }
        // The question about protection goes to the player as a callback, so it is put when the
        // player calls it and not already when the sound is opened.
        EditorKontext* k = &_k;
        ton_dialog::tonAbspielen(_k.dialogEltern(), a->text, *a->datei,
                                 [k] { return QFuture<bool>(k->_ohneSchutzErlaubt()); });
        co_return;
    }
    if (a->art == AnmerkungsArt::anhang) {
        if (!a->datei || a->datei->isEmpty())
            co_return;
        const QFuture<bool> ohneSchutz = _k._ohneSchutzErlaubt();
        // The wait stands first in the condition, so selbst is tested with its state after the
        // answer.
        if (!co_await zukunft::warten(ohneSchutz) || !selbst)
            co_return;
        const QFuture<bool> f = datei_dialoge::bytesSpeichern(*a->datei, anhangName(a->text));
        const bool gespeichert = co_await zukunft::warten(f);
        if (selbst && gespeichert)
            _k._meldung(sprache::tr("Anhang gespeichert"));
        co_return;
    }
    const QString ziel = a->text.trimmed();
    // "seite:" has 6 characters, so "seite:12" leaves "12" and leads to page 12. Page numbers
    // count from 1 here. Text that is no number, a page outside the document or a viewer that is
    // not ready leaves the view where it is, and the target is not tried as an address afterwards.
    if (ziel.startsWith(QStringLiteral("seite:"))) {
        bool zahl = false;
        const int nummer = ziel.mid(6).trimmed().toInt(&zahl);
        if (zahl && nummer >= 1 && nummer <= _k._b().seitenzahl() && _k.viewer().istBereit())
            _k.viewer().zuSeite(nummer);
        co_return;
    }
    // Strict parsing rejects a malformed address instead of repairing it. An empty or malformed
    // target ends silently, while a well-formed one with another scheme gets the message.
    const QUrl url(ziel, QUrl::StrictMode);
    if (ziel.isEmpty() || !url.isValid())
        co_return;
    if (!erlaubtesSchema(url)) {
        _k._meldung(sicherheitsText());
        co_return;
    }
    const QFuture<bool> f = linkFragen(_k.dialogEltern(), url);
    const bool ja = co_await zukunft::warten(f);
    if (!selbst || !ja)
        co_return;
    // A failure is told here as for links of the PDF: the user confirmed
    // and must learn that nothing opened.
    if (!_urlOeffner()(url))
        _k._meldung(sprache::tr("Link ließ sich nicht öffnen"));
}

zukunft::Ablauf<void> EditorKommentare::_fremdeAntippen(int seite, FremdeAnmerkungPtr fremde) {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // Nothing comes back when the dialog is just closed. Otherwise the answer is "text" or
    // "loeschen", which are action names _kommentarAktion understands, so it is passed on as it
    // is.
    const QFuture<std::optional<QString>> f = fremdeDialog(_k.dialogEltern(), fremde->text);
    const std::optional<QString> aktion = co_await zukunft::warten(f);
    if (!selbst || !aktion)
        co_return;
    const QFuture<void> lauf = _kommentarAktion(seite, fremde, *aktion).future();
    co_await zukunft::warten(lauf);
}

zukunft::Ablauf<void> EditorKommentare::_kommentarAktion(int seite,
                                                         std::variant<AnmerkungPtr, FremdeAnmerkungPtr> kommentar,
                                                         QString aktion) {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QString autor = Einstellungen::instanz().autor;
    // Exactly one of these two pointers is set, depending on what the variant holds. The else
    // branches below rely on that when they use fremde without a test of their own.
    const AnmerkungPtr* eigene = std::get_if<AnmerkungPtr>(&kommentar);
    const FremdeAnmerkungPtr* fremde = std::get_if<FremdeAnmerkungPtr>(&kommentar);
    // Also turns away a variant that holds an empty pointer. The page counts from 0 here: with 5
    // pages, 0 to 4 are accepted.
    if ((eigene && !*eigene) || (fremde && !*fremde) || seite < 0 || seite >= _k._b().seitenzahl())
        co_return;
    if (aktion == u"antworten") {
        const QFuture<std::optional<QString>> f = _k._textErfragen(sprache::tr("Antwort"));
        const std::optional<QString> text = co_await zukunft::warten(f);
        // A cancelled dialog and an answer of nothing but blanks both end here, so no empty reply
        // and no needless undo step arise.
        if (!selbst || !text || text->trimmed().isEmpty())
            co_return;
        const Antwort antwort{autor, text->trimmed(), QDateTime::currentDateTime()};
        if (eigene) {
            // kopie takes over every field that is not named. The reply is appended to the
            // existing ones, so they stay in the order in which they were given.
            const AnmerkungPtr neu = (*eigene)->kopie({.antworten = (*eigene)->antworten + QList<Antwort>{antwort}});
            _k._aendern([&] { anmerkungs_bearbeitung::anmerkungErsetzen(_k._b(), seite, *eigene, neu); });
        } else {
            // Replies to a comment of another program go into its list eigeneAntworten, apart from
            // what the file itself brought along.
            const FremdeAnmerkungPtr neu =
                (*fremde)->kopie({.eigeneAntworten = (*fremde)->eigeneAntworten + QList<Antwort>{antwort}});
            _k._aendern([&] { anmerkungs_bearbeitung::fremdeErsetzen(_k._b(), seite, *fremde, neu); });
        }
        co_return;
    }
    if (aktion.startsWith(QStringLiteral("status:"))) {
        // "status:" has 7 characters; "status:Accepted" passes "Accepted" on.
        const KommentarStatus status = KommentarStatus::ausPdf(aktion.mid(7));
        if (eigene) {
            const AnmerkungPtr neu = (*eigene)->kopie({.status = status});
            _k._aendern([&] { anmerkungs_bearbeitung::anmerkungErsetzen(_k._b(), seite, *eigene, neu); });
        } else {
            const FremdeAnmerkungPtr neu = (*fremde)->kopie({.status = status});
            _k._aendern([&] { anmerkungs_bearbeitung::fremdeErsetzen(_k._b(), seite, *fremde, neu); });
        }
        co_return;
    }
    // Replies and states work for both kinds of comment. Changing the text and deleting are done
    // here for foreign comments only; for an own one such an action ends without effect.
    if (!fremde)
        co_return;
    const FremdeAnmerkungPtr alt = *fremde;
    if (aktion == u"text") {
        const QFuture<std::optional<QString>> f = _k._textErfragen(sprache::tr("Kommentar ändern"), alt->text);
        const std::optional<QString> text = co_await zukunft::warten(f);
        // Unlike a reply, the new text may be empty and is not trimmed. Unchanged text ends here,
        // so it leaves no undo step.
        if (!selbst || !text || *text == alt->text)
            co_return;
        const FremdeAnmerkungPtr neu = alt->kopie({.text = *text});
        _k._aendern([&] { anmerkungs_bearbeitung::fremdeErsetzen(_k._b(), seite, alt, neu); });
    } else if (aktion == u"loeschen") {
        // The comment is not taken out of the list but replaced by a copy marked as removed. Code
        // that goes through fremde has to look at this mark, as the count in _kommentareLoeschen
        // does.
        const FremdeAnmerkungPtr neu = alt->kopie({.entfernt = true});
        if (zukunft::gescheitert(_k._aendern([&] { anmerkungs_bearbeitung::fremdeErsetzen(_k._b(), seite, alt, neu); })))
            co_return;
        // In reading mode the view is brought up to date first, and the message waits for it. The
        // widget can disappear during that wait, hence the second test.
        if (_k.modus() == EditorModus::lesen) {
            const QFuture<void> a = _k._ansichtAktualisieren();
            co_await zukunft::warten(a);
            if (!selbst)
                co_return;
        }
        _k._meldung(sprache::tr("Kommentar gelöscht (Rückgängig mit Strg+Z)"));
    }
}

// ---- commands over all comments --------------------------------------------------

zukunft::Ablauf<void> EditorKommentare::_kommentareExportieren(QString art) {
    // Only hands on to the matching command and returns its flow. It is no coroutine itself, so
    // these are plain returns; a co_await in here would require co_return throughout. Any name not
    // listed reaches the comment list, which writes CSV for "csv" and PDF for everything else.
    if (art == u"messwerte")
        return _k._messwerteExportieren();
    if (art == u"xfdf")
        return _k._xfdfExportieren(false);
    if (art == u"zusammenfassung")
        return _k._zusammenfassung();
    return _k._kommentarListeExportieren(art);
}

namespace {

// A comment together with its page, counted from 0. The jump needs both, to find the selected
// comment and to show the next one.
struct KommentarStelle {
    AnmerkungPtr anmerkung;
    int seite = 0;
};

}  // namespace

void EditorKommentare::_kommentarSpringen(int richtung) {
    // The order of the jumps: page by page, and within a page as the comments are stored.
    // Redactions and links are left out, and so are comments of other programs, because only the
    // list anmerkungen is read.
    QList<KommentarStelle> folge;
    const QList<SeitenEintragPtr> seiten = _k._b().eintraege();
    for (int i = 0; i < seiten.size(); ++i)
        for (const AnmerkungPtr& a : seiten[i]->anmerkungen)
            if (a->art != AnmerkungsArt::schwaerzung && a->art != AnmerkungsArt::link)
                folge.append({a, i});
    if (folge.isEmpty()) {
        _k._meldung(sprache::tr("Keine Kommentare im Dokument"));
        return;
    }
    const qsizetype n = folge.size();
    std::optional<qsizetype> ziel;
    if (const std::optional<Auswahl>& gewaehlt = _k.steuerung().auswahl)
        for (qsizetype i = 0; i < n; ++i)
            if (folge[i].seite == gewaehlt->seite && folge[i].anmerkung == gewaehlt->anmerkung) {
                // Wraps around at both ends. C++ keeps the sign in %, so n is added before the
                // second %: with 5 comments, going back from index 0 gives -1 % 5 = -1, then 4,
                // the last one. Going on from index 4 gives 0.
                ziel = ((i + richtung) % n + n) % n;
                break;
            }
    // Reached when nothing is selected, or something that is not in the sequence, such as a link.
    // The current page is then the starting point.
    if (!ziel) {
        const int aktuell = _k._seitenIndex();
        if (richtung >= 1) {
            // Stays at the first comment if none lies on or after the current page. With comments
            // on pages 0, 2 and 6, page 3 leads to the one on 6 and page 7 back to the one on 0.
            ziel = 0;
            for (qsizetype i = 0; i < n; ++i)
                if (folge[i].seite >= aktuell) {
                    ziel = i;
                    break;
                }
        } else {
            // The mirror of the way forward: from page 3 the search from the end finds the comment
            // on page 2. If all comments lie after the current page, the last one of the document
            // is taken.
            ziel = n - 1;
            for (qsizetype i = n - 1; i >= 0; --i)
                if (folge[i].seite <= aktuell) {
                    ziel = i;
                    break;
                }
        }
    }
    // Comments may be switched off in the view; they are shown again first, or the jump would lead
    // to something invisible.
    if (_k.anzeige().kommentareAus)
        _k._zustand([this] { _k.anzeige().kommentareAus = false; });
    _k._zuAnmerkung(folge[*ziel].seite, folge[*ziel].anmerkung);
}

zukunft::Ablauf<void> EditorKommentare::_kommentareLoeschen() {
    if (!_k._kommentierenErlaubt())
        co_return;
    int gesamt = 0, hier = 0;
    const QList<SeitenEintragPtr> seiten = _k._b().eintraege();
    const int aktuell = _k._seitenIndex();
    for (int i = 0; i < seiten.size(); ++i) {
        // The comparisons add 0 or 1. A page with two own comments, one redaction and two foreign
        // comments, one of them already removed, counts 2 + 1 = 3. Links count here, although
        // _kommentarSpringen passes over them.
        int n = 0;
        for (const AnmerkungPtr& a : seiten[i]->anmerkungen)
            n += a->art != AnmerkungsArt::schwaerzung;
        for (const FremdeAnmerkungPtr& f : seiten[i]->fremde)
            n += !f->entfernt;
        gesamt += n;
        if (i == aktuell)
            hier = n;
    }
    if (gesamt == 0) {
        _k._meldung(sprache::tr("Keine Kommentare im Dokument"));
        co_return;
    }
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // The dialog gets the count for the current page and for the whole document, and the page as a
    // number for people: index 4 is shown as page 5.
    const QFuture<std::optional<lesezeichen_dialoge::KommentareLoeschen>> f =
        lesezeichen_dialoge::kommentareLoeschenDialog(_k.dialogEltern(), hier, gesamt, aktuell + 1);
    const std::optional<lesezeichen_dialoge::KommentareLoeschen> wahl = co_await zukunft::warten(f);
    if (!selbst || !wahl)
        co_return;
    // The selected comment may be among those deleted, so the selection is dropped before the
    // change and does not point to something that is gone.
    _k.steuerung().auswaehlen(std::nullopt);
    // Filled inside the change and read only after it succeeded. It can be smaller than gesamt,
    // since the user may limit the deletion to one page or keep the foreign comments.
    int entfernt = 0;
    if (zukunft::gescheitert(_k._aendern([&] {
            // Without a set of pages the deletion covers the whole document. The page is the one
            // counted before the dialog, so it matches the number the user saw there.
            entfernt = anmerkungs_bearbeitung::kommentareLoeschen(
                _k._b(), wahl->fremde, wahl->nurSeite ? std::optional<QSet<int>>(QSet<int>{aktuell}) : std::nullopt);
        })))
        co_return;
    _k._meldung(sprache::trn("{0} Kommentar gelöscht, Rückgängig ist möglich|{0} Kommentare gelöscht, Rückgängig ist möglich", entfernt, {entfernt}));
}

zukunft::Ablauf<void> EditorKommentare::_abflachen() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<bool> f = frage_dialog::fragen(
        _k.dialogEltern(), {sprache::tr("Kommentare abflachen"),
               sprache::tr("Speichert eine Kopie, in der alle Kommentare, Markierungen, Stempel und Formularfelder fest "
                           "in die Seiten übernommen sind. Sie lassen sich dort nicht mehr verschieben oder ändern. Das "
                           "geöffnete Dokument bleibt unverändert."),
               sprache::tr("Kopie speichern"), QStringLiteral("abflachen_ok"), QStringLiteral("abflachen_dialog")});
    const bool ja = co_await zukunft::warten(f);
    if (!selbst || !ja)
        co_return;
    // Held by the run itself, so the model stays alive until the copy is written, even if the
    // editor is closed meanwhile.
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    const QString name = datei_dialoge::dateinameMitZusatz(b->name(), sprache::tr("abgeflacht"));
    auto pfad = std::make_shared<std::optional<QString>>();
    const QFuture<bool> lauf = _k._ausfuehren([b, name, pfad] {
        return dokument_speichern::speichernAbgeflacht(*b)
            .then(QCoreApplication::instance(),
                  [name, pfad](const SpeicherErgebnis& e) {
                      // The name was built before the run started; the path comes back empty when
                      // nothing was saved, and then no message follows.
                      return datei_dialoge::pdfSpeichern(e.pdf, name).then(
                          [pfad](std::optional<QString> p) { *pfad = p; });
                  })
            .unwrap();
    });
    const bool erfolg = co_await zukunft::warten(lauf);
    if (selbst && erfolg && *pfad)
        _k._meldung(sprache::tr("Gespeichert: {0}", {**pfad}));
}

// ---- the menu over selected text ------------------------------------------------

namespace {

// Turns every run of white space, line breaks included, into one blank: "erste \n Zeile " becomes
// "erste Zeile". The expression is static so that it is compiled only once. The copy is needed
// because replace changes the string it is called on.
QString einZeilig(const QString& text) {
    static const QRegularExpression leer(QStringLiteral("\\s+"));
    return QString(text).replace(leer, QStringLiteral(" ")).trimmed();
}

}  // namespace

// Gives one entry for each selected range, with the page counted from 0 and a box per line. An
// entry never has an empty list of boxes, and _auswahlLink relies on that when it takes the first
// one.
QList<std::pair<int, QList<PdfRechteck>>> EditorKommentare::_auswahlZeilen() const {
    QList<std::pair<int, QList<PdfRechteck>>> zeilen;
    for (const TextBereich& t : _k.viewer().ausgewaehlteBereiche()) {
        // The page of the model, not the place where the viewer shows it:
        // after a page change the viewer may still show the pages of before.
        const std::optional<int> seite = _k._modellSeite(t.seite - 1);
        // A page the viewer still shows may no longer exist in the model; its part of the
        // selection is passed over.
        if (!seite)
            continue;
        const QList<PdfRechteck> boxen = textauswahl::auswahlZeilen(t.seitenText, t.zeichenBoxen, t.start, t.ende);
        if (!boxen.isEmpty())
            zeilen.append({*seite, boxen});
    }
    return zeilen;
}

AnmerkungPtr EditorKommentare::_auswahlAnmerkung(AnmerkungsArt art, QList<PdfPunkt> punkte, const QString& text) const {
    // Highlights take the colour of the marker, all other kinds the general drawing colour.
    const quint32 farbe = art == AnmerkungsArt::hervorheben ? _k.steuerung().markerFarbe : _k.steuerung().farbe;
    return Anmerkung::neu({.art = art,
                           .autor = Einstellungen::instanz().autor,
                           .punkte = std::move(punkte),
                           .farbe = farbe,
                           .breite = _k.steuerung().breite,
                           .text = text});
}

// Turns each selected range into one annotation, not one per line. Every line adds two points, its
// upper left and lower right corner, so three lines give six points and the points always have to
// be read in pairs. The text stays empty for plain markups and carries the replacement or the
// comment otherwise.
void EditorKommentare::_auswahlMarkieren(AnmerkungsArt art, const QString& text) {
    QMap<int, QList<AnmerkungPtr>> neu;
    for (const auto& [seite, boxen] : _auswahlZeilen()) {
        QList<PdfPunkt> punkte;
        for (const PdfRechteck& r : boxen)
            punkte << PdfPunkt{r.links, r.oben} << PdfPunkt{r.rechts, r.unten};
        neu[seite].append(_auswahlAnmerkung(art, punkte, text));
    }
    if (neu.isEmpty()) {
        _k._meldung(sprache::tr("Im markierten Bereich ist kein Text"));
        return;
    }
    // All pages go in with one call and so form one undo step. The selection is lifted only now,
    // as the boxes were read from it.
    _k._aendern([&] { anmerkungs_bearbeitung::anmerkungenHinzufuegen(_k._b(), neu); });
    _k.viewer().auswahlAufheben();
}

QFuture<void> EditorKommentare::_auswahlLink() {
    // Read before the dialog opens and kept for the answer, so the link lands on the text that was
    // selected when the command began.
    const auto zeilen = _auswahlZeilen();
    if (zeilen.isEmpty()) {
        _k._meldung(sprache::tr("Im markierten Bereich ist kein Text"));
        return zukunft::fertig();
    }
    // The selected text is suggested as the target, which saves typing when it is an address
    // itself.
    const QString vorgabe = _k.viewer().ausgewaehlterText().trimmed();
    QPointer<QWidget> selbst(_k.dialogEltern());
    // The caller gets its future at once, while the answer comes later. Every way through the
    // handler has to reach finish(), or whoever waits would wait for ever.
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    zukunft::wennFertig(_k.dialogEltern(),
                        eingabe_dialoge::zeileErfragen(
                            _k.dialogEltern(), sprache::tr("Linkziel: Webadresse, E-Mail oder Seitenzahl"), vorgabe),
                        [this, selbst, zeilen, versprechen](QFuture<std::optional<QString>> f) {
                            const std::optional<QString> antwort = zukunft::ergebnisOderLeer(f);
                            const QString eingabe = antwort.value_or(QString());
                            // The page count is needed to judge a page number given as target. It
                            // is read from the model only while the widget still exists.
                            const std::optional<QString> fehler =
                                selbst ? kommentar_export::linkZielFehler(eingabe, _k._b().seitenzahl())
                                       : std::nullopt;
                            // Input with an error gives no target, so the message and the link
                            // exclude each other.
                            const std::optional<QString> ziel =
                                fehler ? std::nullopt : kommentar_export::linkZielAus(eingabe);
                            if (fehler)
                                _k._meldung(*fehler);
                            if (selbst && ziel) {
                                QMap<int, QList<AnmerkungPtr>> neu;
                                for (const auto& [seite, boxen] : zeilen) {
                                    // A link is one rectangle around all lines, unlike the
                                    // markups, which keep a box per line. Lines reaching from 50
                                    // to 300 and from 50 to 180 give one area from 50 to 300.
                                    PdfRechteck um = boxen.first();
                                    for (const PdfRechteck& r : boxen)
                                        um = um.vereint(r);
                                    neu[seite].append(_auswahlAnmerkung(
                                        AnmerkungsArt::link, {PdfPunkt{um.links, um.oben}, PdfPunkt{um.rechts, um.unten}},
                                        *ziel));
                                }
                                _k._aendern([&] { anmerkungs_bearbeitung::anmerkungenHinzufuegen(_k._b(), neu); });
                                _k.viewer().auswahlAufheben();
                            }
                            versprechen->finish();
                        });
    return versprechen->future();
}

void EditorKommentare::_auswahlSuchen(const QString& text) {
    const QString t = einZeilig(text);
    if (t.isEmpty())
        return;
    // The bar is opened before the field is asked for, and the field may still be missing
    // afterwards.
    _k._suchleisteOeffnen();
    if (!_k.suchfeld())
        return;
    _k.suchfeld()->setText(t);
    // A single character is put into the field but does not start a search by itself. The bar is
    // refreshed in both cases.
    if (t.size() > 1 && _k.sucher())
        _k.sucher()->suchen(t);
    _k._suchleisteAktualisieren();
}

QWidget* EditorKommentare::_kontextMenue(const KontextMenueAnfrage& anfrage) {
    // The entries depend on these three flags. kopieren implies a selection, while annotieren is
    // the document's right and holds without one.
    const bool auswahl = anfrage.auswahlAktiviert && _k.viewer().hatAuswahl();
    const bool kopieren = auswahl && _k.viewer().kopierenErlaubt();
    const bool annotieren = _k._b().daten().rechte.kommentieren;
    // Read once when the menu is built. Searching, the web search and reading aloud use this text,
    // whereas copying and the markups ask the viewer again when they are chosen.
    const QString text = auswahl ? _k.viewer().ausgewaehlterText() : QString();

    QPointer<QWidget> selbst(_k.dialogEltern());
    const auto schliessen = anfrage.schliessen;
    // Choosing an entry closes the menu first, then acts.
    auto eintrag = [&](const QString& id, Symbol symbol, const QString& titel,
                       std::function<void(EditorKommentare&)> aktion, const QString& kuerzel = {},
                       std::optional<quint32> farbe = {}) {
        // The action runs long after this method has returned, so everything it needs is copied
        // into it. selbst is tested after closing the menu, because this object may only be used
        // while the widget lives.
        return std::optional<KontextEintrag>(KontextEintrag{
            id, symbole::icon(symbol, Qt::black), titel, kuerzel, farbe, [this, selbst, schliessen, aktion] {
                if (schliessen)
                    schliessen();
                if (selbst)
                    aktion(*this);
            }});
    };
    // An entry without a value stands for a separator in the list.
    const std::optional<KontextEintrag> trenner;
    QList<std::optional<KontextEintrag>> e;
    if (kopieren)
        e << eintrag(QStringLiteral("kopieren"), Symbol::extrahieren, sprache::tr("Kopieren"),
                     [](EditorKommentare& p) { p._k.viewer().kopieren(); },
                     text_kontextmenue::strg(QStringLiteral("C")));
    // Not offered again once it has selected everything.
    if (anfrage.auswahlAktiviert && !(auswahl && anfrage.ansicht && anfrage.ansicht->allesAusgewaehlt()))
        e << eintrag(QStringLiteral("alles"), Symbol::alleMarkieren, sprache::tr("Alles auswählen"),
                     [](EditorKommentare& p) { p._k.viewer().allesAuswaehlen(); },
                     text_kontextmenue::strg(QStringLiteral("A")));
    if (auswahl)
        e << eintrag(QStringLiteral("aufheben"), Symbol::keineMarkieren, sprache::tr("Auswahl aufheben"),
                     [](EditorKommentare& p) { p._k.viewer().auswahlAufheben(); });
    e << trenner;
    // Markups need a selection to sit on and the right to comment; with one of them missing the
    // whole group is left out.
    if (auswahl && annotieren) {
        e << eintrag(QStringLiteral("hervorheben"), Symbol::text, sprache::tr("Text hervorheben"),
                     [](EditorKommentare& p) { p._auswahlMarkieren(AnmerkungsArt::hervorheben); }, {}, 0xFFF9A825);
        e << eintrag(QStringLiteral("unterstreichen"), Symbol::text, sprache::tr("Text unterstreichen"),
                     [](EditorKommentare& p) { p._auswahlMarkieren(AnmerkungsArt::unterstreichen); });
        e << eintrag(QStringLiteral("durchstreichen"), Symbol::text, sprache::tr("Text durchstreichen"),
                     [](EditorKommentare& p) { p._auswahlMarkieren(AnmerkungsArt::durchstreichen); }, {}, 0xFFD32F2F);
        e << eintrag(QStringLiteral("ersetzen"), Symbol::text, sprache::tr("Text ersetzen …"), [](EditorKommentare& p) {
            // The answer comes after the menu is gone. p is only a reference, so s has to be
            // tested before p is used.
            QPointer<QWidget> s(p._k.dialogEltern());
            zukunft::wennFertig(p._k.dialogEltern(), p._k._textErfragen(sprache::tr("Ersetzen durch")),
                                [s, &p](QFuture<std::optional<QString>> f) {
                                    const auto antwort = zukunft::ergebnisOderLeer(f);
                                    if (!s || !antwort)
                                        return;
                                    // Only white space at the end is cut; blanks at the start
                                    // stay. An empty answer still marks the text, only a cancelled
                                    // dialog does not.
                                    QString t = *antwort;
                                    while (!t.isEmpty() && t.back().isSpace())
                                        t.chop(1);
                                    p._auswahlMarkieren(AnmerkungsArt::ersetzen, t);
                                });
        });
        e << trenner;
        e << eintrag(QStringLiteral("kommentar"), Symbol::hinzufuegen, sprache::tr("Kommentar hinzufügen …"),
                     [](EditorKommentare& p) {
                         QPointer<QWidget> s(p._k.dialogEltern());
                         zukunft::wennFertig(p._k.dialogEltern(), p._k._textErfragen(sprache::tr("Kommentar")),
                                             [s, &p](QFuture<std::optional<QString>> f) {
                                                 const auto antwort = zukunft::ergebnisOderLeer(f);
                                                 // A comment needs text, so an answer of blanks adds
                                                 // nothing, unlike with the replacement above. The
                                                 // comment itself is a highlight that carries the
                                                 // text.
                                                 if (s && antwort && !antwort->trimmed().isEmpty())
                                                     p._auswahlMarkieren(AnmerkungsArt::hervorheben,
                                                                         antwort->trimmed());
                                             });
                     });
        e << eintrag(QStringLiteral("link"), Symbol::hinzufuegen, sprache::tr("Link hinzufügen …"),
                     [](EditorKommentare& p) { p._auswahlLink(); });
    }
    // Needs no selection, only the right to comment. Page and title are fixed now and copied into
    // the entry.
    if (annotieren) {
        // A selection names the bookmark and gives its page; without one
        // the command asks as it does from the bookmark panel.
        std::optional<int> seite;
        std::optional<QString> titel;
        if (auswahl) {
            const QList<TextBereich> bereiche = _k.viewer().ausgewaehlteBereiche();
            // The viewer counts pages from 1, the bookmark command from 0. Without a range the
            // page is left open.
            if (!bereiche.isEmpty())
                seite = bereiche.first().seite - 1;
            titel = einZeilig(text);
            // Keeps the title at 120 characters at most: of 121 the first 119 stay and the
            // ellipsis is the 120th, while exactly 120 stay untouched.
            if (titel->size() > 120)
                *titel = titel->left(119) + QChar(0x2026);
        }
        e << eintrag(QStringLiteral("lesezeichen"), Symbol::hinzufuegen, sprache::tr("Lesezeichen hinzufügen …"),
                     [seite, titel](EditorKommentare& p) { p._k._lesezeichenNeu(seite, titel); });
    }
    e << trenner;
    // These entries pass the selected text on, so they require the right to copy. With a selection
    // that may not be copied, the other branch applies, which opens the search bar without text
    // and reads the page instead of the selection.
    if (kopieren) {
        e << eintrag(QStringLiteral("suchen"), Symbol::lupe, sprache::tr("Im Dokument suchen"),
                     [text](EditorKommentare& p) { p._auswahlSuchen(text); },
                     text_kontextmenue::strg(QStringLiteral("F")));
        e << eintrag(QStringLiteral("web"), Symbol::lupe, sprache::tr("Im Internet suchen (Google)"),
                     [text](EditorKommentare&) {
                         if (text.trimmed().isEmpty())
                             return;
                         // The address is built from the text and the search chosen in the
                         // settings. It goes to the opener of the editor's services, not to
                         // _urlOeffner, and without such an opener nothing happens.
                         const QUrl adresse(textauswahl::websucheAdresse(text, Einstellungen::instanz().websuche));
                         if (pdfEditorDienste().adresseOeffnen)
                             pdfEditorDienste().adresseOeffnen(adresse);
                     });
        e << eintrag(QStringLiteral("vorlesen"), Symbol::lesen, sprache::tr("Auswahl vorlesen"),
                     [text](EditorKommentare& p) { p._k._auswahlVorlesen(text); });
    } else {
        e << eintrag(QStringLiteral("suchen"), Symbol::lupe, sprache::tr("Im Dokument suchen"),
                     [](EditorKommentare& p) { p._k._suchleisteOeffnen(); },
                     text_kontextmenue::strg(QStringLiteral("F")));
        e << eintrag(QStringLiteral("vorlesen"), Symbol::lesen, sprache::tr("Seite vorlesen"),
                     [](EditorKommentare& p) { p._k._vorlesenStarten(QStringLiteral("seite")); });
    }
    e << trenner;
    e << eintrag(QStringLiteral("drucken"), Symbol::drucken, sprache::tr("Drucken …"),
                 [](EditorKommentare& p) { p._k._drucken(); }, text_kontextmenue::strg(QStringLiteral("P")));

    // The area the menu is given along with its position: the viewer's size when it is ready,
    // otherwise that of the window. The fixed size remains only if neither is there.
    QSizeF bereich(800, 600);
    if (_k.viewer().istBereit())
        bereich = _k.viewer().ansichtsGroesse();
    else if (_k.dialogEltern()->window())
        bereich = _k.dialogEltern()->window()->size();
    // Created without a parent, so the caller has to take it over.
    auto* menue = new TextKontextMenue(anfrage.position, e, bereich);
    return menue;
}

}  // namespace velmor
