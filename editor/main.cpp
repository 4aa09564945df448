// roomwright: the maze editor. Placeholder until the editor exists.
int main() { return 0; }
