#pragma once
// What the category tree needs of the store that holds the categories:
// numbered category rows under parents, their names, counts and pictures,
// and the changes the tree carries out. The controls know no library; the
// music side adapts its library to this (MusicCategoryStore.h).

#include <QString>

#include <vector>

// Where a dragged node lands relative to the node it is dropped on.
enum class THyNodeDrop { Above = 1, Below = 2, Into = 3 };

class IHyCategoryStore {
public:
    virtual ~IHyCategoryStore() = default;

    // --- Reading ---
    // Every shown category, depth first: each parent before its children,
    // the children of one parent in their order.
    virtual std::vector<int> TreeOrder() const = 0;
    // A row that holds a category (not deleted).
    virtual bool IsCategory(int row) const = 0;
    // The parent's row; -1 at the top level.
    virtual int Parent(int row) const = 0;
    virtual QString CategoryName(int row) const = 0;
    // Songs as last counted.
    virtual int SongCount(int row) const = 0;
    // Picture kind k (the tree's images 2k and 2k + 1); -1 when it has none.
    virtual int PictureKind(int row) const = 0;
    virtual bool IsExpanded(int row) const = 0;
    // True when `row` lies in the subtree of `ancestor` (itself included).
    virtual bool IsInSubtree(int row, int ancestor) const = 0;

    // --- Changes ---
    virtual void SetExpanded(int row, bool expanded) = 0;
    // Count := the category's songs as they are now.
    virtual void UpdateCount(int row) = 0;
    // Appends a category as the last child of `context` or as its last
    // sibling (-1: at the top level). Returns its row, -1 on failure.
    virtual int AddCategory(const QString& name, int context, bool asChild) = 0;
    // False (name kept) when the store refuses the name.
    virtual bool RenameCategory(int row, const QString& name) = 0;
    // False when either is no category or `target` lies in row's subtree.
    virtual bool MoveCategory(int row, int target, THyNodeDrop drop) = 0;
    // Removes a category without children; false when the store refuses.
    virtual bool DeleteCategory(int row) = 0;
    // Removes every song of the category; false when that failed.
    virtual bool ClearCategory(int row) = 0;
};
