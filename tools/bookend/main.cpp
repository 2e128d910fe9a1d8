// bookend: started by the menu shell with ../bookend.bin when it starts and when it ends. The
// suite keeps nothing in that file; the program takes it and does nothing else.
int main(int, char**) { return 0; }
