#include <QApplication>
namespace lantira {} 
