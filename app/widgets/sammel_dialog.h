#pragma once
// Batch signing as the user sees it: the options dialog and the whole flow
// from picking the PDFs to the summary.

#include "data/dokument/stapel/sammel_unterschrift.h"

#include <QDialog>
#include <QFuture>
#include <optional>

class QCheckBox;

namespace velmor {

struct SammelAntwort {
    bool abflachen = false;
    bool ueberschreiben = false;
    SammelSeite wo = SammelSeite::ersteSeite;
};

// The options "Auf {0} PDF(s) übertragen" for `anzahl` files and a template
// on page `seite` (0-based); overwriting is offered only when every file
// has a path. Rows "sammel_gleicheNummer", "sammel_ersteSeite",
// "sammel_letzteSeite", "sammel_alleSeiten", check boxes
// "sammel_abflachen", "sammel_ueberschreiben", button "sammel_start".
class SammelDialog : public QDialog {
public:
    SammelDialog(int anzahl, int seite, bool alleMitPfad, QWidget* eltern);
    SammelAntwort antwort() const;

    // Over the window of `kontext`; none when cancelled.
    static QFuture<std::optional<SammelAntwort>> fragen(QWidget* kontext, int anzahl, int seite, bool alleMitPfad);

private:
    SammelSeite _wo;
    QCheckBox* _abflachen = nullptr;
    QCheckBox* _ueberschreiben = nullptr;
};

namespace sammel_dialog {

// Picks the target PDFs, asks the options, signs them under a progress
// dialog ("sammel_fortschritt"), overwrites the originals or offers the
// copies for saving, and ends with the summary ("sammel_fertig") once it is
// closed. A failure outside the single files closes the progress first and
// reaches the caller.
QFuture<void> sammelUnterschriftStarten(QWidget* kontext, const SammelVorlage& vorlage);

}  // namespace sammel_dialog

}  // namespace velmor
