// Layer geometry: free rotation and liquify of 32-bit layers, beside pixman and OpenCV on the same
// pixels. The rows live in bench_layer_geometry/ (one file per operation).
