/*
 * A folder and card chooser. The card list, the file tree and a typed path all lead to SelectPath,
 * which records the choice, shows a note when the card goes through udisks2, and enables OK only
 * for a path that can be confirmed. The card list is rebuilt on every device event from the card
 * watch, and the current line is kept when its path comes back. DoModal selects any initial path
 * and runs the dialog. It returns 1 with the chosen path, or 2 on cancel, on an empty choice or on
 * a path that is too long. Chooser wraps all this as a DirectoryChooser callback.
 */
#include "app/DirectoryDialog.h"

#include "app/CardWatch.h"
#include "card/CardMedium.h"
#include "ui/SkinImages.h"
#include "ui/UserNotice.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>

namespace corvid {

// The owner falls back to the active window. The probe, lister and door check capture this and
// read resolver_ each time they are called.
CDirectoryDialog::CDirectoryDialog(const QString& title, IUserNotice& notice, QWidget* owner,
                                   CardSourceResolver resolver)
    : QDialog(owner ? owner : QApplication::activeWindow()), notice_(notice), resolver_(std::move(resolver)),
      probe_([this](const std::string& path) { return ProbeCard(path, resolver_); }),
      lister_([this] { return OfferedCards(resolver_); }),
      needsDoor_([this](const std::string& path) { return CardNeedsDoor(path, resolver_); })
{
    setWindowTitle(QStringLiteral("フォルダーの参照"));
    setFixedSize(420, 530);
    setFont(ViewerFont(12));

    prompt_ = new QLabel(title, this);
    prompt_->setObjectName(QStringLiteral("prompt"));
    prompt_->setGeometry(12, 8, 396, 36);
    prompt_->setWordWrap(true);

    auto* cardsLabel = new QLabel(QStringLiteral("SDカード"), this);
    cardsLabel->setGeometry(12, 48, 396, 18);
    cards_ = new QListWidget(this);
    cards_->setObjectName(QStringLiteral("cards"));
    cards_->setGeometry(12, 68, 396, 62);
    // A drive's line names its partitions and mount points: wrapped, not scrolled.
    cards_->setWordWrap(true);
    cards_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A card line selects the open path stored in its UserRole data, not its displayed text.
    connect(cards_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            SelectPath(item->data(Qt::UserRole).toString());
    });
    // The list is filled once here, so it shows cards before any device event arrives.
    RefreshCards();
    connect(CCardWatch::Instance(), &CCardWatch::deviceEvent, this, [this] { RefreshCards(); });

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    model_->setRootPath(QDir::rootPath());
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("tree"));
    tree_->setGeometry(12, 138, 396, 250);
    tree_->setModel(model_);
    // Only column 0 (the name) stays visible. The model's other columns are hidden.
    for (int c = 1; c < model_->columnCount(); ++c)
        tree_->hideColumn(c);
    tree_->header()->hide();
    // The tree opens where the desktop mounts cards.
    const QString start = QString::fromStdString(
        ChooserStartFolder(qEnvironmentVariable("USER").toStdString(), QDir::homePath().toStdString(),
                           [](const std::string& path) { return QFileInfo(QString::fromStdString(path)).isDir(); }));
    // The start folder comes from the user name, the home folder and a directory test. The tree
    // selects it and scrolls it into view.
    tree_->setCurrentIndex(model_->index(start));
    tree_->scrollTo(tree_->currentIndex());
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { SelectPath(model_->filePath(index)); });

    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("path"));
    path_->setGeometry(12, 396, 396, 24);
    connect(path_, &QLineEdit::returnPressed, this, &CDirectoryDialog::OnTypedPath);

    access_ = new QLabel(this);
    access_->setObjectName(QStringLiteral("access"));
    access_->setGeometry(12, 426, 396, 56);
    access_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    access_->setWordWrap(true);
    access_->hide();

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("1"));
    ok_->setGeometry(228, 490, 86, 28);
    // OK stays disabled until SelectPath finds a path it can confirm.
    ok_->setEnabled(false);
    // Enter confirms the choice (when it may be confirmed).
    ok_->setDefault(true);
    // The click checks OkEnabled again before accepting.
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (OkEnabled())
            accept();
    });
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(322, 490, 86, 28);
    // Cancel is kept from acting as a default button, so Enter goes to OK.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDirectoryDialog::SetRoot(const QString& path)
{
    tree_->setRootIndex(model_->index(path));
}

void CDirectoryDialog::SelectPath(const QString& path)
{
    selected_ = path;
    // The text is set only when it differs, so a path typed in the edit is not rewritten by its
    // own selection.
    if (path_->text() != path)
        path_->setText(path);
    // A card that this user may not read directly is opened through udisks2, and the
    // system may ask for a password first: say so before it asks.
    const bool viaDoor = !path.isEmpty() && needsDoor_(path.toStdString());
    access_->setText(viaDoor ? QString::fromUtf8(kCardDoorNote) : QString());
    access_->setVisible(viaDoor);
    // repaint draws the note at once, ahead of the checks that follow.
    if (viaDoor)
        access_->repaint();
    std::string message;
    // An empty path is never usable. Any message from ChoiceConfirmable is shown as an error
    // whether or not the path passes.
    const bool usable = !path.isEmpty() && ChoiceConfirmable(path.toStdString(), probe_, resolver_, &message);
    if (!message.empty())
        notice_.Show(QStringLiteral("エラー"), QString::fromStdString(message));
    ok_->setEnabled(usable);
}

void CDirectoryDialog::RefreshCards()
{
    // The current card's path is remembered and the list's signals are blocked. Clearing and
    // refilling then neither calls SelectPath nor loses the line when the same path reappears.
    const QString current = cards_->currentItem() ? cards_->currentItem()->data(Qt::UserRole).toString() : QString();
    const QSignalBlocker quiet(cards_);
    cards_->clear();
    auto add = [this, &current](const std::string& text, const std::string& path) {
        auto* item = new QListWidgetItem(QString::fromStdString(text), cards_);
        item->setData(Qt::UserRole, QString::fromStdString(path));
        if (item->data(Qt::UserRole).toString() == current)
            cards_->setCurrentItem(item);
    };
    for (const CardDrive& card : lister_())
        add(card.text, card.openPath);
}

QStringList CDirectoryDialog::CardPaths() const
{
    QStringList paths;
    for (int row = 0; row < cards_->count(); ++row)
        paths << cards_->item(row)->data(Qt::UserRole).toString();
    return paths;
}

QString CDirectoryDialog::AccessNote() const
{
    return access_->isVisible() ? access_->text() : QString();
}

bool CDirectoryDialog::OkEnabled() const
{
    return ok_->isEnabled();
}

void CDirectoryDialog::OnTypedPath()
{
    const QString typed = path_->text();
    // A typed path that is empty or does not exist gets a notice, and the selection is left as it
    // was.
    if (typed.isEmpty() || !QFileInfo::exists(typed)) {
        notice_.Show(QStringLiteral("エラー"), QStringLiteral("無効なフォルダ名です"));
        return;
    }
    // The tree follows only if the model knows the path. Enter then accepts at once when OK is
    // allowed.
    const QModelIndex index = model_->index(typed);
    if (index.isValid())
        tree_->setCurrentIndex(index);
    SelectPath(typed);
    if (OkEnabled())
        accept();
}

int CDirectoryDialog::DoModal()
{
    if (!initial_.isEmpty()) {
        const QModelIndex index = model_->index(initial_);
        if (index.isValid())
            tree_->setCurrentIndex(index);
        SelectPath(initial_);
    }
    chosen_.clear();
    // chosen_ is cleared first, so ChosenPath is empty after any result of 2.
    if (exec() != QDialog::Accepted || selected_.isEmpty())
        return 2;
    chosen_ = selected_.toStdString();
    // The length is counted in QString units against kMaxChosenPath, after the user has already
    // accepted.
    if (selected_.size() > qsizetype(kMaxChosenPath)) {
        notice_.Show(QStringLiteral("エラー"), QStringLiteral("無効なフォルダです。別のフォルダを選択してください。"));
        chosen_.clear();
        return 2;
    }
    return 1;
}

DirectoryChooser CDirectoryDialog::Chooser(IUserNotice& notice, QWidget* owner)
{
    // notice is captured by reference, so it must outlive the returned chooser. Each call builds a
    // fresh dialog. path is always overwritten, and becomes empty when the result is 2.
    return [&notice, owner](const std::string& prompt, std::string& path) {
        CDirectoryDialog dialog(QString::fromStdString(prompt), notice, owner);
        const int result = dialog.DoModal();
        path = dialog.ChosenPath();
        return result;
    };
}

} // namespace corvid
