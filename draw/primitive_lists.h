// Display lists of the quadric primitives and the box: each distinct shape, size, quality and
// draw mode is tessellated once into a list of one GL context and replayed from then on.
// Colours, materials, textures and matrices stay outside the lists, so a replay draws exactly
// what the immediate calls drew. Whoever owns the context owns its lists and tells the
// primitives which lists are current (usePrimitiveLists); with none, they draw immediately.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>

enum class ListedShape { Sphere, Box, Cylinder };

class PrimitiveLists {
public:
    // A context holds at most this many of ours; shapes past it are drawn immediately, so a
    // model whose sizes keep changing cannot grow the context without end.
    static constexpr std::size_t kMaxLists = 512;

    PrimitiveLists() = default;
    PrimitiveLists(const PrimitiveLists&) = delete;
    PrimitiveLists& operator=(const PrimitiveLists&) = delete;

    // Replays the shape's list, first compiling it from emit; emit runs immediately instead
    // when the lists are full or GL gives no list name.
    template <typename Emit>
    void draw(ListedShape shape, double a, double b, double c, int divisions, int mode, Emit emit) {
        switch (begin(shape, a, b, c, divisions, mode)) {
            case Step::Replayed: return;
            case Step::Immediate: emit(); return;
            case Step::Compiling:
                emit();
                endCompiling();
                return;
        }
    }

    // The context is gone and its lists with it: drop the names, no GL call.
    void forget();
    // Deletes every list, with their context current, and starts again.
    void release();

    std::size_t size() const { return names.size(); }

private:
    enum class Step { Replayed, Immediate, Compiling };
    Step begin(ListedShape shape, double a, double b, double c, int divisions, int mode);
    void endCompiling();

    // Sizes by their bits: exact, and a NaN cannot break the ordering.
    using Key = std::tuple<int, std::uint64_t, std::uint64_t, std::uint64_t, int, int>;
    std::map<Key, unsigned> names;
    Key compiling{};
    unsigned compilingName = 0;
};

// The lists the primitives use from now on, or none (immediate drawing).
void usePrimitiveLists(PrimitiveLists* lists);
