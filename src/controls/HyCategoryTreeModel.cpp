/*
 * Mirrors the category store as a Qt tree of Node objects. Reload builds the nodes from the
 * store's depth-first order and indexes them by category row in m_byRow. index() and parent() hand
 * out Node pointers as internal pointers, with the node's pos as its model row. AddNode and
 * RemoveNode change single nodes, wrapped in the matching begin/end calls. data() asks the store
 * for names, counts and picture kinds on every call, so the model keeps no text of its own.
 */
#include "HyCategoryTreeModel.h"

#include "HyCategoryStore.h"

#include <QPixmap>

// The root is an invisible node that is never shown; Reload replaces it but never leaves it null.
THyCategoryTreeModel::THyCategoryTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>()) {}

THyCategoryTreeModel::~THyCategoryTreeModel() = default;

void THyCategoryTreeModel::Bind(IHyCategoryStore* store) {
    m_store = store;
    Reload();
}

void THyCategoryTreeModel::Reload() {
    // The reset must begin before the old tree is freed, since views still hold indexes whose
    // internal pointers point into it.
    beginResetModel();
    m_root = std::make_unique<Node>();
    m_byRow.clear();
    // An edit row from the old tree may have no node in the new one.
    m_editRow = -1;
    if (m_store) {
        // The depth-first order lists every parent before its children and
        // the children of one parent by their order cells.
        for (int row : m_store->TreeOrder()) {
            const int parentRow = m_store->Parent(row);
            // A row whose parent has no node yet is dropped, and so are all its descendants,
            // because they find no parent node either.
            Node* parent = parentRow < 0 ? m_root.get() : m_byRow.value(parentRow, nullptr);
            if (!parent) continue;
            auto node = std::make_unique<Node>();
            node->row = row;
            node->parent = parent;
            // Appending keeps pos equal to the node's place in the vector, which index() and
            // IndexOf rely on.
            node->pos = int(parent->children.size());
            m_byRow.insert(row, node.get());
            parent->children.push_back(std::move(node));
        }
    }
    endResetModel();
}

QString THyCategoryTreeModel::NodeText(const QString& name, int count) {
    // For example, "Rock" with 3 songs reads "Rock(3)"; with 0 songs, or a negative count, it
    // reads "Rock".
    if (count <= 0) return name;
    return name + u'(' + QString::number(count) + u')';
}

THyCategoryTreeModel::Node* THyCategoryTreeModel::NodeOf(const QModelIndex& index) const {
    // An index made by another model is rejected, so its internal pointer is never read as a Node.
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex THyCategoryTreeModel::IndexOf(const Node* node) const {
    // The root maps to the invalid index, which Qt takes as the parent of the top level.
    if (!node || node == m_root.get()) return {};
    return createIndex(node->pos, 0, const_cast<Node*>(node));
}

void THyCategoryTreeModel::Renumber(Node* parent) {
    // Run after every erase, so each remaining sibling's pos matches its vector slot again.
    for (size_t i = 0; i < parent->children.size(); ++i) parent->children[i]->pos = int(i);
}

int THyCategoryTreeModel::RowOf(const QModelIndex& index) const {
    const Node* node = NodeOf(index);
    return node ? node->row : -1;
}

QModelIndex THyCategoryTreeModel::IndexOfRow(int row) const {
    return IndexOf(m_byRow.value(row, nullptr));
}

// For the tree A(A1, A2), B: for A2, the earlier sibling A1 adds 1 and the parent A adds 1, giving
// 2. For B, A's subtree of 3 gives 3. Both match the order A, A1, A2, B.
int THyCategoryTreeModel::AbsoluteIndex(const QModelIndex& index) const {
    const Node* target = NodeOf(index);
    if (!target) return -1;
    // Nodes before it: for every ancestor level, the earlier siblings with
    // their whole subtrees, plus the ancestors themselves.
    const auto subtreeSize = [](const Node* node) {
        int count = 0;
        std::vector<const Node*> stack{node};
        while (!stack.empty()) {
            const Node* n = stack.back();
            stack.pop_back();
            ++count;
            for (const auto& child : n->children) stack.push_back(child.get());
        }
        return count;
    };
    int before = 0;
    for (const Node* n = target; n && n != m_root.get(); n = n->parent) {
        for (int i = 0; i < n->pos; ++i)
            before += subtreeSize(n->parent->children[size_t(i)].get());
        // The root is not part of the order, so it is not counted.
        if (n->parent != m_root.get()) ++before;
    }
    return before;
}

std::vector<int> THyCategoryTreeModel::RowsInOrder() const {
    std::vector<int> rows;
    rows.reserve(size_t(m_byRow.size()));
    std::vector<const Node*> stack;
    // Children are pushed in reverse so that popping yields them first to last, which gives the
    // preorder.
    for (auto it = m_root->children.rbegin(); it != m_root->children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        rows.push_back(n->row);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
    return rows;
}

// Each stack entry carries its depth. A node with a child that has a child of its own gives 2.
int THyCategoryTreeModel::LevelsBelow(const QModelIndex& index) const {
    const Node* node = NodeOf(index);
    if (!node) return 0;
    int deepest = 0;
    std::vector<std::pair<const Node*, int>> stack{{node, 0}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto& child : n->children) stack.emplace_back(child.get(), depth + 1);
    }
    return deepest;
}

void THyCategoryTreeModel::RenewText(int row) {
    const QModelIndex index = IndexOfRow(row);
    if (index.isValid()) emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
}

void THyCategoryTreeModel::RenewAllTexts() {
    std::vector<const Node*> stack{m_root.get()};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        if (n->children.empty()) continue;
        // Emits one signal per parent for all of its children, because a dataChanged range must
        // share one parent.
        emit dataChanged(IndexOf(n->children.front().get()), IndexOf(n->children.back().get()),
                         {Qt::DisplayRole, Qt::EditRole});
        for (const auto& child : n->children) stack.push_back(child.get());
    }
}

QModelIndex THyCategoryTreeModel::AddNode(int row) {
    // A row that is no category or already has a node is not inserted; the result is its existing
    // index, or an invalid one.
    if (!m_store || !m_store->IsCategory(row) || m_byRow.contains(row)) return IndexOfRow(row);
    const int parentRow = m_store->Parent(row);
    Node* parent = parentRow < 0 ? m_root.get() : m_byRow.value(parentRow, nullptr);
    // A row whose parent has no node gets no node either, and the result is an invalid index.
    if (!parent) return {};
    const int pos = int(parent->children.size());
    beginInsertRows(IndexOf(parent), pos, pos);
    auto node = std::make_unique<Node>();
    node->row = row;
    node->parent = parent;
    node->pos = pos;
    m_byRow.insert(row, node.get());
    parent->children.push_back(std::move(node));
    endInsertRows();
    return IndexOfRow(row);
}

void THyCategoryTreeModel::RemoveNode(int row) {
    Node* node = m_byRow.value(row, nullptr);
    // Only leaves are removed; a node with children stays as it is.
    if (!node || !node->children.empty()) return;
    Node* parent = node->parent;
    const int pos = node->pos;
    beginRemoveRows(IndexOf(parent), pos, pos);
    // The map entry goes before erase destroys the node, so m_byRow never holds a dangling
    // pointer.
    m_byRow.remove(row);
    parent->children.erase(parent->children.begin() + pos);
    Renumber(parent);
    endRemoveRows();
    if (m_editRow == row) m_editRow = -1;
}

void THyCategoryTreeModel::SetImages(const std::vector<QPixmap>& images) {
    m_icons.clear();
    // With 5 images this makes icons 0, 1 and 2; icon 2 has no selected pixmap.
    for (size_t k = 0; 2 * k < images.size(); ++k) {
        QIcon icon(images[2 * k]);
        if (2 * k + 1 < images.size()) icon.addPixmap(images[2 * k + 1], QIcon::Selected);
        m_icons.push_back(icon);
    }
    // Repaints the nodes so they show the new icons.
    if (m_root && !m_root->children.empty()) RenewAllTexts();
}

QModelIndex THyCategoryTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const Node* p = parent.isValid() ? NodeOf(parent) : m_root.get();
    if (!p || row >= int(p->children.size())) return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex THyCategoryTreeModel::parent(const QModelIndex& child) const {
    const Node* node = NodeOf(child);
    if (!node) return {};
    return IndexOf(node->parent);
}

int THyCategoryTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children.
    if (parent.column() > 0) return 0;
    const Node* p = parent.isValid() ? NodeOf(parent) : m_root.get();
    return p ? int(p->children.size()) : 0;
}

int THyCategoryTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant THyCategoryTreeModel::data(const QModelIndex& index, int role) const {
    const Node* node = NodeOf(index);
    if (!node || !m_store) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return NodeText(m_store->CategoryName(node->row), m_store->SongCount(node->row));
    case Qt::EditRole:
        return m_store->CategoryName(node->row);
    case Qt::DecorationRole: {
        const int kind = m_store->PictureKind(node->row);
        // A kind with no icon shows no decoration.
        if (kind >= 0 && size_t(kind) < m_icons.size()) return m_icons[size_t(kind)];
        return {};
    }
    default:
        return {};
    }
}

bool THyCategoryTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const Node* node = NodeOf(index);
    if (!node || !m_store || role != Qt::EditRole) return false;
    // When the store refuses the name, no signal is sent and the old name stays.
    if (!m_store->RenameCategory(node->row, value.toString())) return false;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags THyCategoryTreeModel::flags(const QModelIndex& index) const {
    const Node* node = NodeOf(index);
    // The invalid index stands for the empty area at the top level, which takes drops but is no
    // item.
    if (!node) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // At most one node is editable at a time: the one set through SetEditRow.
    if (node->row == m_editRow) f |= Qt::ItemIsEditable;
    return f;
}
