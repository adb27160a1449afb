// Links, comment actions and the commands over all comments of a document.
// Every outside address opens only after the user confirmed it, and only
// for http, https and mailto; changes are one undo step each.
#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "kern/einstellungen.h"
#include "data/umwandlung/export.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/pdf_editor.h"
#include "widgets/datei_dialoge.h"
#include "widgets/frage_dialog.h"
#include "widgets/lesezeichen_dialoge.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

// Compares in lower case, so "HTTPS" passes like "https". The list names what is allowed: a file
// address is refused, and so is text without any scheme.
bool erlaubtesSchema(const QUrl& url) {
    const QString schema = url.scheme().toLower();
    return schema == u"http" || schema == u"https" || schema == u"mailto";
}

QString sicherheitsText() { return sprache::tr("Dieser Link wird aus Sicherheitsgründen nicht geöffnet"); }

// Shows the whole address as the text of the question, so the user decides on the real target and
// not on the label of the link.
QFuture<bool> linkFragen(QWidget* kontext, const QString& adresse) {
    return frage_dialog::fragen(kontext, {sprache::tr("Link öffnen?"), adresse, sprache::tr("Öffnen"),
                                          QStringLiteral("link_oeffnen"), QStringLiteral("link_dialog")});
}

// The dialog of a comment of another program: its text and "Schließen",
// "Kommentar ändern" (text), "Löschen" (loeschen).
QFuture<std::optional<QString>> fremdeDialog(QWidget* kontext, const QString& text) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("fremde_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Kommentar aus einem anderen Programm"));
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog);
    auto* inhalt = new QLabel(text, dialog);
    inhalt->setWordWrap(true);
    inhalt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(inhalt);
    auto versprechen = std::make_shared<QPromise<std::optional<QString>>>();
    versprechen->start();
    // Starts out empty and is filled only by a button. Closing the dialog with Escape thus gives
    // the same result as "Schließen": no action.
    auto antwort = std::make_shared<std::optional<QString>>();
    auto* zeile = new QHBoxLayout;
    zeile->addStretch(1);
    const auto knopf = [&](const QString& titel, const QString& name, std::optional<QString> ergebnis) {
        auto* k = new QPushButton(titel, dialog);
        k->setObjectName(name);
        k->setAutoDefault(false);
        // The answer has to be stored before accept, because accept triggers finished, and the
        // handler there reads it. The click handler holds copies, as the outer lambda refers to
        // local variables that are gone by then.
        QObject::connect(k, &QPushButton::clicked, dialog, [dialog, antwort, ergebnis] {
            *antwort = ergebnis;
            dialog->accept();
        });
        zeile->addWidget(k);
        return k;
    };
    knopf(sprache::tr("Schließen"), QStringLiteral("fremde_schliessen"), std::nullopt);
    knopf(sprache::tr("Kommentar ändern"), QStringLiteral("fremde_text"), QStringLiteral("text"));
    knopf(sprache::tr("Löschen"), QStringLiteral("fremde_loeschen"), QStringLiteral("loeschen"))->setDefault(true);
    layout->addLayout(zeile);
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, antwort](int) {
        versprechen->addResult(*antwort);
        versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

// An attachment's file name as offered to the save dialog: the last part
// of the stored name only, so a name with folders in it cannot lead the
// dialog elsewhere.
QString anhangName(const QString& text) {
    QString name = text;
    // Stored names can come from Windows, where QFileInfo on another system would not see a
    // backslash as a separator: "Temp\plan.pdf" has to become "plan.pdf".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = QFileInfo(name).fileName().trimmed();
    // A name that ends in a slash leaves nothing, and "." and ".." are folders and not files;
    // these cases get a general name.
    if (name.isEmpty() || name == u"." || name == u"..")
        name = sprache::tr("Anhang");
    return export_::sichererDateiname(name);
}

}  // namespace

// Returns a reference to one function shared by the whole process. Assigning to it replaces the
// way links are opened for every editor, not just for this one.
PdfEditor::UrlOeffner& PdfEditor::_urlOeffner() {
    static UrlOeffner oeffner = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return oeffner;
}

// Follows a link of the PDF: inside the document at once, outside only after scheme check and
// question. The link is passed by value because the coroutine waits for the dialog, by which time
// the caller's object may be gone.
zukunft::Ablauf<void> PdfEditor::_linkAntippen(PdfLink link) {
    // In the other modes a tap belongs to the active tool, so links react only in hand mode.
    if (_steuerung->modus != Modus::hand)
        co_return;
    if (link.ziel) {
        // Has to come before the jump, as afterwards the place the user came from would be lost.
        kontext()._ansichtMerken();
        _viewer->zuZiel(*link.ziel);
        co_return;
    }
    if (link.uri.isEmpty())
        co_return;
    const QUrl url(link.uri);
    // Checked before the question, so the user is never asked to confirm an address that would be
    // refused anyway.
    if (!url.isValid() || !erlaubtesSchema(url)) {
        _meldung(sicherheitsText());
        co_return;
    }
    const QPointer<PdfEditor> selbst(this);
    const QFuture<bool> f = linkFragen(this, link.uri);
    const bool ja = co_await zukunft::warten(f);
    // The editor may have been closed while the question was open. No member may be used after the
    // wait until this has been tested.
    if (!selbst || !ja)
        co_return;
    if (!_urlOeffner()(url))
        _meldung(sprache::tr("Link ließ sich nicht öffnen"));
}

// Acts on a tapped annotation by its kind: sound and attachment first, and otherwise its text is
// read as a target, either a page of this document or an outside address.
zukunft::Ablauf<void> PdfEditor::_linkAnmerkung(AnmerkungPtr a) {
    const QPointer<PdfEditor> selbst(this);
    if (a->art == AnmerkungsArt::ton) {
        if (!a->datei || a->datei->isEmpty()) {
            _meldung(sprache::tr("Zu diesem Ton-Kommentar fehlt die Aufnahme"));
            co_return;
        }
        // Playback comes with the sound subsystem; until then it fails like
        // any other job.
        _ausfuehren([] {
            return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
                ZustandsFehler(sprache::tr("Die Wiedergabe von Ton-Kommentaren ist noch nicht verfügbar"))));
        });
        co_return;
    }
    if (a->art == AnmerkungsArt::anhang) {
        if (!a->datei || a->datei->isEmpty())
            co_return;
        const QFuture<bool> f = datei_dialoge::bytesSpeichern(*a->datei, anhangName(a->text));
        const bool gespeichert = co_await zukunft::warten(f);
        // selbst has to be tested first: after the wait the editor may no longer exist. A
        // cancelled save dialog ends without a message.
        if (selbst && gespeichert)
            _meldung(sprache::tr("Anhang gespeichert"));
        co_return;
    }
    const QString ziel = a->text.trimmed();
    if (ziel.startsWith(QStringLiteral("seite:"))) {
        bool zahl = false;
        // Skips the six characters of "seite:", so "seite: 12" gives 12. Text that is no number
        // leaves the flag false and ends without a jump.
        const int nummer = ziel.mid(6).trimmed().toInt(&zahl);
        // Page numbers in the text count from 1 and include the last page. The viewer must be
        // ready before it can jump.
        if (zahl && nummer >= 1 && nummer <= _b().seitenzahl() && _viewer->istBereit())
            _viewer->zuSeite(nummer);
        co_return;
    }
    // StrictMode refuses malformed text, where the default mode would try to repair it into some
    // address.
    const QUrl url(ziel, QUrl::StrictMode);
    if (ziel.isEmpty() || !url.isValid())
        co_return;
    if (!erlaubtesSchema(url)) {
        _meldung(sicherheitsText());
        co_return;
    }
    const QFuture<bool> f = linkFragen(this, ziel);
    const bool ja = co_await zukunft::warten(f);
    if (!selbst || !ja)
        co_return;
    // A failure is told here as for links of the PDF: the user confirmed
    // and must learn that nothing opened.
    if (!_urlOeffner()(url))
        _meldung(sprache::tr("Link ließ sich nicht öffnen"));
}

// Shows the comment in its dialog and passes the chosen action on to _kommentarAktion. "Schließen"
// gives no action and ends here.
zukunft::Ablauf<void> PdfEditor::_fremdeAntippen(int seite, FremdeAnmerkungPtr fremde) {
    const QPointer<PdfEditor> selbst(this);
    const QFuture<std::optional<QString>> f = fremdeDialog(this, fremde->text);
    const std::optional<QString> aktion = co_await zukunft::warten(f);
    if (!selbst || !aktion)
        co_return;
    // Waiting for the inner run makes this one end only when the action is complete, including any
    // text dialog it opens.
    const QFuture<void> lauf = _kommentarAktion(seite, fremde, *aktion).future();
    co_await zukunft::warten(lauf);
}

// Carries out one action on a comment, either of this program or of another one. Answers and
// states work for both kinds, while changing the text and deleting are handled here only for
// foreign ones. Comments are not altered in place: a changed copy takes the place of the old one
// through _aendern.
zukunft::Ablauf<void> PdfEditor::_kommentarAktion(int seite, std::variant<AnmerkungPtr, FremdeAnmerkungPtr> kommentar,
                                                  QString aktion) {
    const QPointer<PdfEditor> selbst(this);
    const QString autor = Einstellungen::instanz().autor;
    const AnmerkungPtr* eigene = std::get_if<AnmerkungPtr>(&kommentar);
    const FremdeAnmerkungPtr* fremde = std::get_if<FremdeAnmerkungPtr>(&kommentar);
    // Exactly one of the two pointers is set, depending on what the variant holds. A null comment
    // or a page outside the document ends the action before anything is asked.
    if ((eigene && !*eigene) || (fremde && !*fremde) || seite < 0 || seite >= _b().seitenzahl())
        co_return;
    if (aktion == u"antworten") {
        const QFuture<std::optional<QString>> f = kontext()._textErfragen(sprache::tr("Antwort"));
        const std::optional<QString> text = co_await zukunft::warten(f);
        // An answer of blanks only counts as none, so no empty entry is added.
        if (!selbst || !text || text->trimmed().isEmpty())
            co_return;
        const Antwort antwort{autor, text->trimmed(), QDateTime::currentDateTime()};
        if (eigene) {
            const AnmerkungPtr neu = (*eigene)->kopie({.antworten = (*eigene)->antworten + QList<Antwort>{antwort}});
            _aendern([&] { _b().anmerkungErsetzen(seite, *eigene, neu); });
        } else {
            const FremdeAnmerkungPtr neu =
                (*fremde)->kopie({.eigeneAntworten = (*fremde)->eigeneAntworten + QList<Antwort>{antwort}});
            _aendern([&] { _b().fremdeErsetzen(seite, *fremde, neu); });
        }
        co_return;
    }
    if (aktion.startsWith(QStringLiteral("status:"))) {
        // Cuts off the seven characters of "status:"; the rest is the name of the state as used in
        // the PDF.
        const KommentarStatus status = KommentarStatus::ausPdf(aktion.mid(7));
        if (eigene) {
            const AnmerkungPtr neu = (*eigene)->kopie({.status = status});
            _aendern([&] { _b().anmerkungErsetzen(seite, *eigene, neu); });
        } else {
            const FremdeAnmerkungPtr neu = (*fremde)->kopie({.status = status});
            _aendern([&] { _b().fremdeErsetzen(seite, *fremde, neu); });
        }
        co_return;
    }
    // From here on only foreign comments are dealt with; one of our own ends here for any action
    // other than the two above.
    if (!fremde)
        co_return;
    const FremdeAnmerkungPtr alt = *fremde;
    if (aktion == u"text") {
        const QFuture<std::optional<QString>> f = kontext()._textErfragen(sprache::tr("Kommentar ändern"), alt->text);
        const std::optional<QString> text = co_await zukunft::warten(f);
        // The text is compared untrimmed, and an emptied text is accepted as a change, unlike an
        // empty answer above.
        if (!selbst || !text || *text == alt->text)
            co_return;
        const FremdeAnmerkungPtr neu = alt->kopie({.text = *text});
        _aendern([&] { _b().fremdeErsetzen(seite, alt, neu); });
    } else if (aktion == u"loeschen") {
        // The comment is only marked as removed and stays in the list of its page. Code that
        // counts or shows comments has to check the flag, as _kommentareLoeschen does.
        const FremdeAnmerkungPtr neu = alt->kopie({.entfernt = true});
        _aendern([&] { _b().fremdeErsetzen(seite, alt, neu); });
        // In reading mode the view is refreshed before the message appears, and the editor may be
        // closed during that wait.
        if (_modus == EditorModus::lesen) {
            const QFuture<void> a = _ansichtAktualisieren();
            co_await zukunft::warten(a);
            if (!selbst)
                co_return;
        }
        _meldung(sprache::tr("Kommentar gelöscht (Rückgängig mit Strg+Z)"));
    }
}

// ---- commands over all comments --------------------------------------------------

zukunft::Ablauf<void> PdfEditor::_kommentareExportieren(QString art) {
    // The lists, summaries and exchange files are written by the comment
    // reports, which this build does not carry yet: the job fails with its
    // reason, so nothing claims a file that was never written.
    const QPointer<PdfEditor> selbst(this);
    // Only chooses the name for the message; any kind not listed is called "PDF".
    const QString was = art == u"messwerte"          ? sprache::tr("Messwerte")
                        : art == u"zusammenfassung" ? sprache::tr("Kommentarübersicht")
                        : art == u"csv"             ? QStringLiteral("CSV")
                        : art == u"xfdf"            ? QStringLiteral("XFDF")
                                                    : QStringLiteral("PDF");
    const QFuture<bool> lauf = _ausfuehren([was] {
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
            ZustandsFehler(sprache::tr("Der Export „{0}“ ist in dieser Version nicht enthalten", {was}))));
    });
    co_await zukunft::warten(lauf);
}

namespace {

// One stop on the walk through the comments: the comment and its page, counted from 0.
struct KommentarStelle {
    AnmerkungPtr anmerkung;
    int seite = 0;
};

}  // namespace

// Jumps to the next or previous comment and wraps around at both ends. The walk goes page by page
// in stored order and leaves out redactions, links and the comments of other programs.
void PdfEditor::_kommentarSpringen(int richtung) {
    QList<KommentarStelle> folge;
    const QList<SeitenEintragPtr> seiten = _b().eintraege();
    for (int i = 0; i < seiten.size(); ++i)
        for (const AnmerkungPtr& a : seiten[i]->anmerkungen)
            if (a->art != AnmerkungsArt::schwaerzung && a->art != AnmerkungsArt::link)
                folge.append({a, i});
    if (folge.isEmpty()) {
        _meldung(sprache::tr("Keine Kommentare im Dokument"));
        return;
    }
    const qsizetype n = folge.size();
    std::optional<qsizetype> ziel;
    if (const std::optional<Auswahl>& gewaehlt = _steuerung->auswahl)
        for (qsizetype i = 0; i < n; ++i)
            if (folge[i].seite == gewaehlt->seite && folge[i].anmerkung == gewaehlt->anmerkung) {
                // Adding n before the second remainder keeps the index from going negative, as %
                // in C++ keeps the sign: with 5 comments, -1 from index 0 gives 4, and +1 from
                // index 4 gives 0.
                ziel = ((i + richtung) % n + n) % n;
                break;
            }
    if (!ziel) {
        // Without a selected comment the current page is the start. With comments on pages 2, 5
        // and 9 and page 6 in view, forward leads to 9 and back to 5; from page 10 forward wraps
        // around to 2.
        const int aktuell = _seitenIndex();
        if (richtung >= 1) {
            ziel = 0;
            for (qsizetype i = 0; i < n; ++i)
                if (folge[i].seite >= aktuell) {
                    ziel = i;
                    break;
                }
        } else {
            ziel = n - 1;
            for (qsizetype i = n - 1; i >= 0; --i)
                if (folge[i].seite <= aktuell) {
                    ziel = i;
                    break;
                }
        }
    }
    // Hidden comments are switched on first, otherwise the jump would lead to something that
    // cannot be seen.
    if (_anzeige.kommentareAus)
        _zustand([this] { _anzeige.kommentareAus = false; });
    kontext()._zuAnmerkung(folge[*ziel].seite, folge[*ziel].anmerkung);
}

// Counts the comments, lets the user choose the scope, then deletes in one change. Redactions are
// not counted, nor are foreign comments already marked as removed.
zukunft::Ablauf<void> PdfEditor::_kommentareLoeschen() {
    int gesamt = 0, hier = 0;
    const QList<SeitenEintragPtr> seiten = _b().eintraege();
    // Fixed before the dialog opens and used again for the deletion, so the page offered to the
    // user is the page that is cleared. The dialog gets it plus one, as people count from 1.
    const int aktuell = _seitenIndex();
    for (int i = 0; i < seiten.size(); ++i) {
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
        _meldung(sprache::tr("Keine Kommentare im Dokument"));
        co_return;
    }
    const QPointer<PdfEditor> selbst(this);
    const QFuture<std::optional<lesezeichen_dialoge::KommentareLoeschen>> f =
        lesezeichen_dialoge::kommentareLoeschenDialog(this, hier, gesamt, aktuell + 1);
    const std::optional<lesezeichen_dialoge::KommentareLoeschen> wahl = co_await zukunft::warten(f);
    if (!selbst || !wahl)
        co_return;
    // The selection may point to a comment that is about to go, so it is given up first.
    _steuerung->auswaehlen(std::nullopt);
    int entfernt = 0;
    _aendern([&] {
        // A set with one page limits the deletion to it; nullopt means the whole document. The
        // count comes back through the captured variable and is used in the message.
        entfernt = _b().kommentareLoeschen(wahl->fremde, wahl->nurSeite ? std::optional<QSet<int>>(QSet<int>{aktuell})
                                                                        : std::nullopt);
    });
    _meldung(sprache::tr("{0} Kommentar(e) gelöscht, Rückgängig ist möglich", {entfernt}));
}

// Writes a flattened copy after a question. The work runs on a shared pointer to the document, so
// it does not depend on the editor staying open.
zukunft::Ablauf<void> PdfEditor::_abflachen() {
    const QPointer<PdfEditor> selbst(this);
    const QFuture<bool> f = frage_dialog::fragen(
        this, {sprache::tr("Kommentare abflachen"),
               sprache::tr("Speichert eine Kopie, in der alle Kommentare, Markierungen, Stempel und Formularfelder fest "
                           "in die Seiten übernommen sind. Sie lassen sich dort nicht mehr verschieben oder ändern. Das "
                           "geöffnete Dokument bleibt unverändert."),
               sprache::tr("Kopie speichern"), QStringLiteral("abflachen_ok"), QStringLiteral("abflachen_dialog")});
    const bool ja = co_await zukunft::warten(f);
    if (!selbst || !ja)
        co_return;
    const std::shared_ptr<PdfBearbeitung> b = _bearbeitung;
    const QString name = datei_dialoge::dateinameMitZusatz(b->name(), sprache::tr("abgeflacht"));
    // The job itself only reports success or failure, so the chosen path comes back through this
    // shared value. It stays empty if the user cancels the save dialog.
    auto pfad = std::make_shared<std::optional<QString>>();
    const QFuture<bool> lauf = _ausfuehren([b, name, pfad] {
        return b->speichernAbgeflacht().then(QCoreApplication::instance(), [name, pfad](const SpeicherErgebnis& e) {
            return datei_dialoge::pdfSpeichern(e.pdf, name).then([pfad](std::optional<QString> p) { *pfad = p; });
        }).unwrap();
    });
    const bool erfolg = co_await zukunft::warten(lauf);
    // Success alone is not enough: a cancelled save dialog also ends the job without an error, but
    // then there is no path to report.
    if (selbst && erfolg && *pfad)
        _meldung(sprache::tr("Gespeichert: {0}", {**pfad}));
}

}  // namespace velmor
