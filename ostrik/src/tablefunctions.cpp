#include "tablefunctions.h"

// Own
#include "sandbox.h"

// Standard library
#include <climits>
#include <ctime>

// The functions raise Lua errors with longjmp: their frames hold nothing with a destructor.

namespace ostrik {

namespace {

// What a table argument must allow when it is no table but has a metatable.
constexpr int kRead = 1;    // __index
constexpr int kWrite = 2;   // __newindex
constexpr int kLength = 4;  // __len

// Elements moved between two looks at the abort.
constexpr lua_Integer kMovesPerLook = 4096;

// Argument slots.
constexpr int kArgTable = 1;
constexpr int kArgInsertPosition = 2;
constexpr int kArgRemovePosition = 2;
constexpr int kArgMoveFirst = 2;
constexpr int kArgMoveLast = 3;
constexpr int kArgMoveTo = 4;
constexpr int kArgMoveDestination = 5;
constexpr int kArgSortComparison = 2;

void LookEvery(lua_State *L, lua_Integer moved)
{
    if (moved % kMovesPerLook == 0)
        CheckEnding(L);
}

bool HasRawField(lua_State *L, const char *key, int depth)
{
    lua_pushstring(L, key);
    return lua_rawget(L, -depth) != LUA_TNIL;
}

// A table, or a value whose metatable gives what `what` asks for; else the library's error.
void CheckTable(lua_State *L, int arg, int what)
{
    if (lua_type(L, arg) == LUA_TTABLE)
        return;
    int pushed = 1;
    if (lua_getmetatable(L, arg) && (!(what & kRead) || HasRawField(L, "__index", ++pushed)) &&
        (!(what & kWrite) || HasRawField(L, "__newindex", ++pushed)) &&
        (!(what & kLength) || HasRawField(L, "__len", ++pushed))) {
        lua_pop(L, pushed);
    } else {
        luaL_checktype(L, arg, LUA_TTABLE);
    }
}

lua_Integer LengthOf(lua_State *L, int arg)
{
    CheckTable(L, arg, kRead | kWrite | kLength);
    return luaL_len(L, arg);
}

// table.insert(t, [pos,] value): no results.
int Insert(lua_State *L)
{
    const lua_Integer firstEmpty = luaL_intop(+, LengthOf(L, kArgTable), 1);
    lua_Integer position = firstEmpty;
    switch (lua_gettop(L)) {
    case 2:
        break;
    case 3: {
        position = luaL_checkinteger(L, kArgInsertPosition);
        luaL_argcheck(L,
                      static_cast<lua_Unsigned>(position) - 1u <
                          static_cast<lua_Unsigned>(firstEmpty),
                      kArgInsertPosition, "position out of bounds");
        for (lua_Integer i = firstEmpty; i > position; --i) {
            LookEvery(L, i);
            lua_geti(L, kArgTable, i - 1);
            lua_seti(L, kArgTable, i);
        }
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments to 'insert'");
    }
    lua_seti(L, kArgTable, position);
    return 0;
}

// table.remove(t [, pos]) → the removed element.
int Remove(lua_State *L)
{
    const lua_Integer size = LengthOf(L, kArgTable);
    lua_Integer position = luaL_optinteger(L, kArgRemovePosition, size);
    if (position != size) {
        // The library names argument 1 in this message; so does this.
        luaL_argcheck(L,
                      static_cast<lua_Unsigned>(position) - 1u <= static_cast<lua_Unsigned>(size),
                      kArgTable, "position out of bounds");
    }
    lua_geti(L, kArgTable, position);
    for (; position < size; ++position) {
        LookEvery(L, position);
        lua_geti(L, kArgTable, position + 1);
        lua_seti(L, kArgTable, position);
    }
    lua_pushnil(L);
    lua_seti(L, kArgTable, position);
    return 1;
}

// table.move(a1, f, e, t [, a2]) → a2 (or a1).
int Move(lua_State *L)
{
    const lua_Integer first = luaL_checkinteger(L, kArgMoveFirst);
    const lua_Integer last = luaL_checkinteger(L, kArgMoveLast);
    const lua_Integer to = luaL_checkinteger(L, kArgMoveTo);
    const int destination = !lua_isnoneornil(L, kArgMoveDestination) ? kArgMoveDestination
                                                                      : kArgTable;
    CheckTable(L, kArgTable, kRead);
    CheckTable(L, destination, kWrite);
    if (last >= first) {
        luaL_argcheck(L, first > 0 || last < LUA_MAXINTEGER + first, kArgMoveLast,
                      "too many elements to move");
        const lua_Integer count = last - first + 1;
        luaL_argcheck(L, to <= LUA_MAXINTEGER - count + 1, kArgMoveTo,
                      "destination wrap around");
        if (to > last || to <= first ||
            (destination != kArgTable && !lua_compare(L, kArgTable, destination, LUA_OPEQ))) {
            for (lua_Integer i = 0; i < count; ++i) {
                LookEvery(L, i);
                lua_geti(L, kArgTable, first + i);
                lua_seti(L, destination, to + i);
            }
        } else {
            for (lua_Integer i = count - 1; i >= 0; --i) {
                LookEvery(L, i);
                lua_geti(L, kArgTable, first + i);
                lua_seti(L, destination, to + i);
            }
        }
    }
    lua_pushvalue(L, destination);
    return 1;
}

// table.sort: the library's quicksort, step for step (the same comparisons in the same
// order, so a comparison function sees what it would see there), with a look at the abort
// every kComparisonsPerLook comparisons. Works on the table at kArgTable with the comparison
// function, or nil, at kArgSortComparison.
class Sorter {
public:
    explicit Sorter(lua_State *L) : L_(L) {}

    void sort(unsigned low, unsigned high, unsigned seed);

private:
    // Below this many elements the pivot is the middle one, above it a randomized one.
    static constexpr unsigned kRandomPivotFrom = 100;
    // A partition whose smaller part is less than 1/128 of the larger draws a new seed.
    static constexpr unsigned kImbalance = 128;
    static constexpr unsigned kComparisonsPerLook = 4096;

    // Whether the value at `a` comes before the one at `b` (stack indexes).
    bool less(int a, int b);
    // Stores the two values on top: t[i] := top, t[j] := the one below.
    void setPair(unsigned i, unsigned j);
    unsigned partition(unsigned low, unsigned high);
    static unsigned choosePivot(unsigned low, unsigned high, unsigned seed);
    static unsigned newSeed();

    lua_State *L_;
    unsigned comparisons_ = 0;
};

bool Sorter::less(int a, int b)
{
    if (++comparisons_ % kComparisonsPerLook == 0)
        CheckEnding(L_);
    if (lua_isnil(L_, kArgSortComparison))
        return lua_compare(L_, a, b, LUA_OPLT);
    lua_pushvalue(L_, kArgSortComparison);
    lua_pushvalue(L_, a - 1);
    lua_pushvalue(L_, b - 2);
    lua_call(L_, 2, 1);
    const bool result = lua_toboolean(L_, -1);
    lua_pop(L_, 1);
    return result;
}

void Sorter::setPair(unsigned i, unsigned j)
{
    lua_seti(L_, kArgTable, i);
    lua_seti(L_, kArgTable, j);
}

// With the pivot at high - 1 and on the stack: returns its final place.
unsigned Sorter::partition(unsigned low, unsigned high)
{
    unsigned i = low;
    unsigned j = high - 1;
    for (;;) {
        while (lua_geti(L_, kArgTable, ++i), less(-1, -2)) {
            if (i == high - 1)
                luaL_error(L_, "invalid order function for sorting");
            lua_pop(L_, 1);
        }
        while (lua_geti(L_, kArgTable, --j), less(-3, -1)) {
            if (j < i)
                luaL_error(L_, "invalid order function for sorting");
            lua_pop(L_, 1);
        }
        if (j < i) {
            lua_pop(L_, 1);
            setPair(high - 1, i);
            return i;
        }
        setPair(i, j);
    }
}

unsigned Sorter::choosePivot(unsigned low, unsigned high, unsigned seed)
{
    const unsigned quarter = (high - low) / 4;
    return seed % (quarter * 2) + (low + quarter);
}

unsigned Sorter::newSeed()
{
    return static_cast<unsigned>(std::clock()) + static_cast<unsigned>(std::time(nullptr));
}

void Sorter::sort(unsigned low, unsigned high, unsigned seed)
{
    while (low < high) {
        // Orders t[low], t[pivot] and t[high] among themselves.
        lua_geti(L_, kArgTable, low);
        lua_geti(L_, kArgTable, high);
        if (less(-1, -2))
            setPair(low, high);
        else
            lua_pop(L_, 2);
        if (high - low == 1)
            return;
        const unsigned middle = high - low < kRandomPivotFrom || seed == 0
                                    ? (low + high) / 2
                                    : choosePivot(low, high, seed);
        lua_geti(L_, kArgTable, middle);
        lua_geti(L_, kArgTable, low);
        if (less(-2, -1)) {
            setPair(middle, low);
        } else {
            lua_pop(L_, 1);
            lua_geti(L_, kArgTable, high);
            if (less(-1, -2))
                setPair(middle, high);
            else
                lua_pop(L_, 2);
        }
        if (high - low == 2)
            return;
        lua_geti(L_, kArgTable, middle);
        lua_pushvalue(L_, -1);
        lua_geti(L_, kArgTable, high - 1);
        setPair(middle, high - 1);
        const unsigned pivot = partition(low, high);
        // The shorter side by recursion, the longer by the loop.
        unsigned shorter = 0;
        if (pivot - low < high - pivot) {
            sort(low, pivot - 1, seed);
            shorter = pivot - low;
            low = pivot + 1;
        } else {
            sort(pivot + 1, high, seed);
            shorter = high - pivot;
            high = pivot - 1;
        }
        if ((high - low) / kImbalance > shorter)
            seed = newSeed();
    }
}

// table.sort(t [, comp]): no results.
int Sort(lua_State *L)
{
    const lua_Integer count = LengthOf(L, kArgTable);
    if (count > 1) {
        luaL_argcheck(L, count < INT_MAX, kArgTable, "array too big");
        if (!lua_isnoneornil(L, kArgSortComparison))
            luaL_checktype(L, kArgSortComparison, LUA_TFUNCTION);
        lua_settop(L, kArgSortComparison);
        Sorter(L).sort(1, static_cast<unsigned>(count), 0);
    }
    return 0;
}

}  // namespace

void InstallTableFunctions(lua_State *L, int tableTable)
{
    static const luaL_Reg kFunctions[] = {
        {"insert", Insert}, {"remove", Remove}, {"move", Move}, {"sort", Sort},
    };
    for (const luaL_Reg &function : kFunctions) {
        lua_pushcfunction(L, function.func);
        lua_setfield(L, tableTable, function.name);
    }
}

}  // namespace ostrik
