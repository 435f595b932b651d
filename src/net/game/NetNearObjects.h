#pragma once
// The near-object listing, a developer aid on hosts and clients alike: the console command
// "net.nearobjects" asks for it, and the next network step (the end of the client's receive
// step or of the host's send step) prints, to the console that asked, every object within 100
// of the view that the tracker of the update's destination follows (the identity view when it
// follows nothing), farthest first, with where each lies seen from that view. Main thread only.

class GameObject;
class VekMatrix;
class VuvConsoleOutput;

namespace netgame {

// The console command's work: the next ListNearObjects prints to console.
void RequestNearObjects(VuvConsoleOutput* console);
// Prints the listing once when it was asked for; nothing otherwise.
void ListNearObjects();
// How many of the n listed objects lie within 30 degrees either side of the view's forward
// axis and no deeper along it than object i (both bounds inclusive).
int FrontCount(GameObject* const* list, int n, int i, const VekMatrix& view);

}  // namespace netgame
