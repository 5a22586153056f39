/*
 * A fixed-size modal password entry dialog. Each DoModal empties the entry and maps accept/reject
 * to 1/2, and EnteredText returns what was typed. A card-removed message rejects this dialog and
 * also ends the opener, if one was set, with that message id.
 */
#include "tools/PasswdDLG.h"

#include "platform/Messages.h"
#include "ui/MessageEvent.h"
#include "ui/SkinImages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvid {

namespace {
// Dialog units of the template (158 x 77) at 8-point metrics: 1.5 pixels across, 1.625 down.
constexpr int kWidth = 237, kHeight = 125;
} // namespace

CPasswdDLG::CPasswdDLG(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("パスワード"));
    setModal(true);
    setFixedSize(kWidth, kHeight);
    setFont(ViewerFont(12));

    prompt_ = new QLabel(QString::fromUtf8(kPasswordPrompt), this);
    // Object names carry the control ids, so lookups by id find these widgets.
    prompt_->setObjectName(QStringLiteral("18100"));
    prompt_->setGeometry(12, 8, kWidth - 24, 36);
    prompt_->setWordWrap(true);
    prompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    entry_ = new QLineEdit(this);
    entry_->setObjectName(QStringLiteral("18010"));
    entry_->setGeometry(12, 48, kWidth - 24, 24);
    entry_->setEchoMode(QLineEdit::Password);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    // Both buttons are 80 wide at a 12-pixel right margin with an 8-pixel gap. OK sits at
    // 237-12-160-8 = 57 and cancel at 237-12-80 = 145.
    ok->setGeometry(kWidth - 12 - 2 * 80 - 8, 86, 80, 28);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(kWidth - 12 - 80, 86, 80, 28);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CPasswdDLG::SetPrompt(const QString& prompt)
{
    prompt_->setText(prompt);
}

QString CPasswdDLG::Prompt() const
{
    return prompt_->text();
}

int CPasswdDLG::DoModal()
{
    // Cleared on every show, so an earlier attempt's text is never returned again.
    entry_->clear();
    entry_->setFocus();
    return exec() == QDialog::Accepted ? 1 : 2;
}

std::string CPasswdDLG::EnteredText() const
{
    return entry_->text().toStdString();
}

bool CPasswdDLG::event(QEvent* event)
{
    if (event->type() == CMessageEvent::EventType() &&
        static_cast<CMessageEvent*>(event)->message.id == WM_CARD_REMOVED) {
        // Rejecting first makes DoModal return 2. The opener is then closed with WM_CARD_REMOVED
        // so that it does not stay open without the card.
        reject();
        if (opener_)
            opener_->done(WM_CARD_REMOVED);
        return true;
    }
    return QDialog::event(event);
}

} // namespace corvid
