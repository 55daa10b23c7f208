#pragma once
// The categories of a category store as a Qt tree model: the data behind
// THySkinTreeView. One node per category row that is not deleted, under its
// parent, in the order of the order cells. A node's text is read from the
// category row whenever it is painted (the name, followed by "(count)" when
// the count is above 0), so renewing a node is a dataChanged signal.
//
// The nodes are a mirror of the table built by Reload(); single changes made
// through the tree (add, delete) update the mirror in place.

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>

#include <memory>
#include <vector>

class IHyCategoryStore;

class THyCategoryTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit THyCategoryTreeModel(QObject* parent = nullptr);
    ~THyCategoryTreeModel() override;

    IHyCategoryStore* Store() const { return m_store; }
    // Binds the store (not owned; null unbinds) and reloads the nodes.
    void Bind(IHyCategoryStore* store);
    // Rebuilds every node from the category table.
    void Reload();

    // The node text of a category: the bare name at 0 songs, else name(count).
    static QString NodeText(const QString& name, int count);

    // Category row of a node; -1 for an invalid index.
    int RowOf(const QModelIndex& index) const;
    // The node of a category row; invalid when the row has no node.
    QModelIndex IndexOfRow(int row) const;
    // Nodes in the tree, at every depth.
    int NodeCount() const { return int(m_byRow.size()); }
    // Position of the node in the depth-first order of all nodes (collapsed
    // ones included); -1 for an invalid index.
    int AbsoluteIndex(const QModelIndex& index) const;
    // Category rows of all nodes, depth first.
    std::vector<int> RowsInOrder() const;
    // Levels below the node: 0 for a node without children.
    int LevelsBelow(const QModelIndex& index) const;

    // Repaints the node's text (after a rename or a new count).
    void RenewText(int row);
    void RenewAllTexts();
    // Adds the node of a category row that was just appended to the table,
    // as the last child of its parent's node. Returns it.
    QModelIndex AddNode(int row);
    // Removes a node without children.
    void RemoveNode(int row);

    // The category whose name may be edited in place; -1 none.
    int EditRow() const { return m_editRow; }
    void SetEditRow(int row) { m_editRow = row; }

    // Images by picture kind: image 2k for a node of kind k, 2k + 1 when
    // selected. Missing images show none.
    void SetImages(const std::vector<QPixmap>& images);

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Edit role: renames the category; refused (false, name kept) when the
    // name is empty or longer than 30 characters.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Node {
        int row = -1;
        int pos = 0; // index among its siblings
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
    };

    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Node* node) const;
    static void Renumber(Node* parent);

    IHyCategoryStore* m_store = nullptr;
    std::unique_ptr<Node> m_root;
    QHash<int, Node*> m_byRow;
    int m_editRow = -1;
    std::vector<QIcon> m_icons; // by picture kind
};
