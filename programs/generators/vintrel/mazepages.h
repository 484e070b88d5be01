// The pages of one maze: the maze page, whose one content stream draws the
// walls (and the arrows), and, when the settings ask for solutions, a
// solution page after it whose /Contents are that same maze stream followed
// by a stream of path squares, so the maze's drawing exists once in the file.
// Every page's /Resources /ProcSet is the run's one shared array.
#pragma once

namespace tsylib {

class IPdfArray;
class MazeLayout;
class TSYRandom31;

// The run's ProcSet array, [/PDF /Text], made once in the layout's document.
IPdfArray* newMazeProcSet(const MazeLayout& layout);

// Carves a maze of the layout's size with the run's generator, solves it and
// adds its page (and solution page) to the layout's document.
void addMazePages(const MazeLayout& layout, IPdfArray* procSet, TSYRandom31& random);

} // namespace tsylib
