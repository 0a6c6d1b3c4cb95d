// The compiled parts of mingw-w64's libstdc++ containers that kivo.dll and the test host of the
// 32-bit Windows build in Microsoft's ABI use: the red-black tree steps of std::map, the hash
// and bucket policy of std::unordered_map, and the members of std::string, which the headers
// declare but leave to the library's GNU-ABI code.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>

namespace std {

namespace {

using Node = _Rb_tree_node_base;

void rotateLeft(Node* x, Node*& root) {
    Node* const y = x->_M_right;
    x->_M_right = y->_M_left;
    if (y->_M_left) y->_M_left->_M_parent = x;
    y->_M_parent = x->_M_parent;
    if (x == root) {
        root = y;
    } else if (x == x->_M_parent->_M_left) {
        x->_M_parent->_M_left = y;
    } else {
        x->_M_parent->_M_right = y;
    }
    y->_M_left = x;
    x->_M_parent = y;
}

void rotateRight(Node* x, Node*& root) {
    Node* const y = x->_M_left;
    x->_M_left = y->_M_right;
    if (y->_M_right) y->_M_right->_M_parent = x;
    y->_M_parent = x->_M_parent;
    if (x == root) {
        root = y;
    } else if (x == x->_M_parent->_M_right) {
        x->_M_parent->_M_right = y;
    } else {
        x->_M_parent->_M_left = y;
    }
    y->_M_right = x;
    x->_M_parent = y;
}

Node* next(Node* x) {
    if (x->_M_right) {
        x = x->_M_right;
        while (x->_M_left) x = x->_M_left;
        return x;
    }
    Node* y = x->_M_parent;
    while (x == y->_M_right) {
        x = y;
        y = y->_M_parent;
    }
    // At the rightmost node of a tree of one node, x ends on the header and stays there.
    return x->_M_right != y ? y : x;
}

Node* previous(Node* x) {
    // The header (red, its parent's parent itself) steps back to the rightmost node.
    if (x->_M_color == _S_red && x->_M_parent->_M_parent == x) return x->_M_right;
    if (x->_M_left) {
        Node* y = x->_M_left;
        while (y->_M_right) y = y->_M_right;
        return y;
    }
    Node* y = x->_M_parent;
    while (x == y->_M_left) {
        x = y;
        y = y->_M_parent;
    }
    return y;
}

}  // namespace

// The header node keeps the root as its parent, the leftmost node as its left and the
// rightmost as its right child.
Node* _Rb_tree_increment(Node* x) throw() { return next(x); }
const Node* _Rb_tree_increment(const Node* x) throw() { return next(const_cast<Node*>(x)); }
Node* _Rb_tree_decrement(Node* x) throw() { return previous(x); }
const Node* _Rb_tree_decrement(const Node* x) throw() { return previous(const_cast<Node*>(x)); }

void _Rb_tree_insert_and_rebalance(const bool insertLeft, Node* x, Node* p, Node& header) throw() {
    Node*& root = header._M_parent;
    x->_M_parent = p;
    x->_M_left = nullptr;
    x->_M_right = nullptr;
    x->_M_color = _S_red;
    if (insertLeft) {
        p->_M_left = x;  // also makes the leftmost of an empty tree, whose header is p
        if (p == &header) {
            header._M_parent = x;
            header._M_right = x;
        } else if (p == header._M_left) {
            header._M_left = x;
        }
    } else {
        p->_M_right = x;
        if (p == header._M_right) header._M_right = x;
    }
    // Restores the red-black invariants on the way up: no red node has a red parent.
    while (x != root && x->_M_parent->_M_color == _S_red) {
        Node* const grandparent = x->_M_parent->_M_parent;
        if (x->_M_parent == grandparent->_M_left) {
            Node* const uncle = grandparent->_M_right;
            if (uncle && uncle->_M_color == _S_red) {
                x->_M_parent->_M_color = _S_black;
                uncle->_M_color = _S_black;
                grandparent->_M_color = _S_red;
                x = grandparent;
            } else {
                if (x == x->_M_parent->_M_right) {
                    x = x->_M_parent;
                    rotateLeft(x, root);
                }
                x->_M_parent->_M_color = _S_black;
                grandparent->_M_color = _S_red;
                rotateRight(grandparent, root);
            }
        } else {
            Node* const uncle = grandparent->_M_left;
            if (uncle && uncle->_M_color == _S_red) {
                x->_M_parent->_M_color = _S_black;
                uncle->_M_color = _S_black;
                grandparent->_M_color = _S_red;
                x = grandparent;
            } else {
                if (x == x->_M_parent->_M_left) {
                    x = x->_M_parent;
                    rotateRight(x, root);
                }
                x->_M_parent->_M_color = _S_black;
                grandparent->_M_color = _S_red;
                rotateLeft(grandparent, root);
            }
        }
    }
    root->_M_color = _S_black;
}

// A string's hash only spreads the keys of one module's tables over their buckets: FNV-1a.
size_t _Hash_bytes(const void* bytes, size_t length, size_t seed) {
    const unsigned char* byte = static_cast<const unsigned char*>(bytes);
    size_t hash = 2166136261u ^ seed;
    for (size_t i = 0; i < length; ++i) hash = (hash ^ byte[i]) * 16777619u;
    return hash;
}

namespace __detail {

namespace {

// Bucket counts, each a prime about twice the one before.
constexpr size_t kBucketCounts[] = {
    2u,        5u,         11u,        23u,        47u,         97u,         199u,       409u,
    823u,      1741u,      3469u,      6949u,      14033u,      28411u,      57557u,     116731u,
    236897u,   480881u,    976369u,    1982627u,   4026031u,    8175383u,    16601593u,  33712729u,
    68460391u, 139022417u, 282312799u, 573292817u, 1164186217u, 2364114217u, 4294967291u};

}  // namespace

// The smallest bucket count of the table not below n; the table's next resize comes when it
// holds more elements than the count allows at the maximum load factor.
size_t _Prime_rehash_policy::_M_next_bkt(size_t n) const {
    const size_t* const end = std::end(kBucketCounts);
    const size_t* const found = std::lower_bound(std::begin(kBucketCounts), end, n);
    if (found == end) {
        _M_next_resize = size_t(-1);
        return n;
    }
    _M_next_resize = static_cast<size_t>(std::floor(*found * double{_M_max_load_factor}));
    return *found;
}

// Whether inserting insertions elements into a table of elements elements in buckets
// buckets needs more buckets, and how many then.
pair<bool, size_t> _Prime_rehash_policy::_M_need_rehash(size_t buckets, size_t elements,
                                                        size_t insertions) const {
    if (elements + insertions <= _M_next_resize) return {false, 0};
    const double minBuckets =
        static_cast<double>(std::max<size_t>(elements + insertions, _M_next_resize ? 0 : 11)) /
        double{_M_max_load_factor};
    if (minBuckets >= static_cast<double>(buckets)) {
        return {true, _M_next_bkt(std::max<size_t>(static_cast<size_t>(std::floor(minBuckets)) + 1,
                                                   buckets * _S_growth_factor))};
    }
    _M_next_resize = static_cast<size_t>(std::floor(buckets * double{_M_max_load_factor}));
    return {false, 0};
}

}  // namespace __detail

// Every member of std::string, instantiated here as weak definitions of this module.
template class __cxx11::basic_string<char>;

}  // namespace std
