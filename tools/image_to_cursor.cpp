// image_to_cursor IMAGE OUTPUT: writes the cursor source text of an image.
int main() { return 1; }
